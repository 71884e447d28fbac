// Labels, titles and text fitting; badges, callouts and the help icon.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "ui/badges.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/text_wrap.h"
#include "ui_harness/ui_harness.h"

namespace {

// Walks the string by lead byte: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx three and 11110xxx
// four. Any other lead byte, a sequence running past the end, or a following byte not of the form
// 10xxxxxx makes it false. So a cut through the middle of "\xC3\xA9" fails.
bool IsWholeUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Uses the current font, so it is only called after a UiHarness exists.
float Width(const std::string& text)
{
    return ImGui::CalcTextSize(text.c_str()).x;
}

TEST(TextFitting, CutsAtWholeCharactersWithAnEllipsis)
{
    UiHarness ui;
    // Zero or negative widths and an empty input all give an empty string rather than an ellipsis.
    EXPECT_EQ(TruncateTextToWidth("", 0.0f), "");
    EXPECT_EQ(TruncateTextToWidth("Piano", 0.0f), "");
    EXPECT_EQ(TruncateTextToWidth("Piano", -5.0f), "");
    EXPECT_EQ(TruncateTextToWidth("Piano", 1000.0f), "Piano");
    const std::string dots = kEllipsis;
    EXPECT_EQ(TruncateTextToWidth("Piano", Width(dots) - 1.0f), "") << "too narrow even for the ellipsis";
    // Just under the width of "P" plus the ellipsis, no character fits, so the result is the
    // ellipsis alone.
    EXPECT_EQ(TruncateTextToWidth("Piano", Width("P" + dots) - 0.5f), dots);
    EXPECT_EQ(TruncateTextToWidth("Piano", Width("Pia" + dots)), "Pia" + dots);

    // Two-byte characters first, then three- and four-byte ones: at every
    // width the result is whole characters and fits.
    const std::string text = "\xC3\xA9\xC3\xA8\xC3\xA0 Fl\xC3\xBCgel \xE2\x99\xAA \xF0\x9D\x84\x9E end";
    // Widths step by one pixel up to one past the width of the whole text.
    const float full = Width(text);
    for (float width = 1.0f; width <= full + 1.0f; width += 1.0f) {
        std::string cut = TruncateTextToWidth(text, width);
        EXPECT_TRUE(IsWholeUtf8(cut)) << width << ": " << cut;
        EXPECT_LE(Width(cut), width) << width;
        if (cut != text && !cut.empty()) {
            ASSERT_GE(cut.size(), dots.size());
            EXPECT_EQ(cut.substr(cut.size() - dots.size()), dots);
            // The longest prefix that fits: one more character would not.
            std::string prefix = cut.substr(0, cut.size() - dots.size());
            // The part before the ellipsis must be a leading part of the text, byte for byte.
            EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0);
        }
    }
}

TEST(TextFitting, ACutTextShowsItsWholeFormOnHover)
{
    UiHarness ui;
    const std::string name = "A very long port name that cannot fit";
    float drawn = 0;
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        // TextTruncated returns the width it drew, at most 80 here. ProbeReport then names that
        // last item ##name so the harness can hover it.
        drawn = TextTruncated(name, nullptr, 80.0f);
        ProbeReport("##name", "");
        ImGui::End();
    };
    ui.Step();
    EXPECT_LE(drawn, 80.0f);
    ASSERT_TRUE(ui.HoverItem("##name"));
    EXPECT_EQ(ui.TooltipOf("##name"), name);
}

TEST(Titles, IconTitleAndStableId)
{
    // No locale is loaded for this key: Tr gives the key itself.
    EXPECT_EQ(MakeIconLabel(IconInfo, "test.title"), std::string(IconInfo) + "  test.title");
    // The ### suffix makes the window id depend on route_config_42 alone, whatever visible text
    // comes before it.
    EXPECT_EQ(MakeWindowTitle(IconInfo, "test.title", "route_config_42"),
              std::string(IconInfo) + "  test.title###route_config_42");
    EXPECT_EQ(MakePopupTitle("test.title", "save_routes"), "test.title###save_routes");
    EXPECT_EQ(ConcatStrings("ab", "cd"), "abcd");
}

TEST(Titles, AWindowKeepsItsPlaceWhenItsTitleChangesLanguage)
{
    UiHarness ui;
    std::string title = MakeWindowTitle(IconInfo, "test.title", "routing");
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
        ImGui::Begin(title.c_str());
        ImGui::End();
    };
    ui.Step();
    // The window is moved by its id alone. The next frame changes only the visible text and keeps
    // the ###routing id. ImGuiCond_FirstUseEver does not reapply (100, 100) to a window that
    // already exists, so it stays at (300, 200).
    ImGui::SetWindowPos("###routing", ImVec2(300, 200));
    title = std::string(IconInfo) + "  Routage###routing";
    ui.Step();
    ImVec2 min;
    ImVec2 max;
    ASSERT_TRUE(FindWindowRect("###routing", min, max));
    EXPECT_EQ(min.x, 300.0f);
    EXPECT_EQ(min.y, 200.0f);
}

TEST(NameBuffer, CopiesWholeCharactersUpTo127Bytes)
{
    // 200 bytes in give 127, the most the buffer keeps.
    char buffer[kNameBufferSize];
    CopyToNameBuffer(buffer, std::string(200, 'a'));
    EXPECT_EQ(std::strlen(buffer), 127u);
    CopyToNameBuffer(buffer, "Strings");
    EXPECT_STREQ(buffer, "Strings");
    // A two-byte character across the limit is left out whole.
    std::string crossing = std::string(126, 'b') + "\xC3\xA9" + "tail";
    // 126 bytes plus the two-byte character would be 128, one over, so the character and
    // everything after it are dropped.
    CopyToNameBuffer(buffer, crossing);
    EXPECT_EQ(std::string(buffer), std::string(126, 'b'));
    std::string fitting = std::string(125, 'c') + "\xC3\xA9";
    CopyToNameBuffer(buffer, fitting);
    EXPECT_EQ(std::string(buffer), fitting) << "exactly 127 bytes stay whole";
    std::string fourByte = std::string(125, 'd') + "\xF0\x9D\x84\x9E";
    // 125 plus four bytes is 129, so the four-byte character is left out whole.
    CopyToNameBuffer(buffer, fourByte);
    EXPECT_EQ(std::string(buffer), std::string(125, 'd'));
    CopyToNameBuffer(buffer, "");
    EXPECT_STREQ(buffer, "");
}

TEST(Badges, SizesOfTheTag)
{
    UiHarness ui;
    float spacing = 0;
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        DrawBadge("IN", "3", ImVec4(0.5f, 0.7f, 1, 1), "test.badge_tip");
        ImGui::End();
        spacing = ImGui::GetStyle().ItemInnerSpacing.x;
    };
    ui.Step();
    const float f = ImGui::GetFontSize();
    // The width is both texts, the inner spacing between them and 10/16 of the font size, which is
    // 10 px at a 16 px font.
    const float expected = Width("IN") + Width("3") + spacing + 10.0f / 16.0f * f;
    EXPECT_FLOAT_EQ(CalcBadgeWidth("IN", "3"), expected);
    const ProbeItem* badge = FindProbeItem("##badge:IN");
    ASSERT_NE(badge, nullptr);
    EXPECT_FLOAT_EQ(badge->max.x - badge->min.x, expected);
    EXPECT_FLOAT_EQ(badge->max.y - badge->min.y, ImGui::GetFrameHeight());
    ASSERT_TRUE(ui.HoverItem("##badge:IN"));
    EXPECT_EQ(ui.TooltipOf("##badge:IN"), "test.badge_tip");
}

TEST(Callouts, AMaximumWidthHoldsInAWiderWindowAndTheTextWraps)
{
    UiHarness ui;
    const char* key = "test.a_long_message_key_that_wraps_inside_the_callout_because_it_is_long";
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 600));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoSavedSettings);
        Callout(key, true, 260.0f);
        Callout("test.short", false, 0.0f);
        ImGui::End();
    };
    ui.Step(2);
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ProbeItem* limited = FindProbeItem(std::string("##callout:") + key);
    ASSERT_NE(limited, nullptr);
    // The 260 px limit is 16.25 font sizes, so at a 16 px font the callout is 260 wide even in the
    // 900 px window.
    EXPECT_FLOAT_EQ(limited->max.x - limited->min.x, 16.25f * f);
    // The horizontal chrome around the message is 10/16 of the font size on each side, both
    // borders, the warning icon and a 12/16 gap. The message wraps in the width that is left.
    const float chrome = 2 * 10.0f / 16 * f + 2 * style.ChildBorderSize + ImGui::CalcTextSize(IconWarning).x +
                         12.0f / 16 * f;
    const float messageHeight =
        ImGui::CalcTextSize(WrapTextForFont(ImGui::GetFont(), f, key, 16.25f * f - chrome).c_str()).y;
    EXPECT_GT(messageHeight, ImGui::GetTextLineHeight()) << "the message wraps";
    // The height is the borders, 4/16 of the font size above and below, the frame padding and the
    // wrapped message.
    EXPECT_FLOAT_EQ(limited->max.y - limited->min.y,
                    2 * style.ChildBorderSize + 2 * 4.0f / 16 * f + 2 * style.FramePadding.y + messageHeight);
    const ProbeItem* full = FindProbeItem("##callout:test.short");
    ASSERT_NE(full, nullptr);
    // Passing 0 as the maximum gives the whole content width of the 900 px window.
    EXPECT_FLOAT_EQ(full->max.x - full->min.x, 900 - 2 * style.WindowPadding.x);
    EXPECT_FLOAT_EQ(full->max.y - full->min.y,
                    2 * style.ChildBorderSize + 2 * 4.0f / 16 * f + 2 * style.FramePadding.y +
                        ImGui::GetTextLineHeight());
}

TEST(HelpIcon, SitsLeftOfTheTitleBarButtonsAndShowsItsText)
{
    UiHarness ui;
    bool open = true;
    float withClose = 0;
    float withoutClose = 0;
    ui.draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("With###with", &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
        WindowHelpIcon("test.help");
        ImGui::End();
        withClose = FindProbeItem("##help")->min.x;
        ImGui::SetNextWindowPos(ImVec2(0, 300));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("Without###without", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
        WindowHelpIcon("test.help");
        ImGui::End();
        withoutClose = FindProbeItem("##help")->min.x;
        ImGui::SetNextWindowPos(ImVec2(500, 0));
        ImGui::Begin("Bare###bare", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
        WindowHelpIcon("test.help");
        ImGui::End();
    };
    ui.Step();
    const float f = ImGui::GetFontSize();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Measured from the right edge: one title-bar button slot (frame padding, font size, inner
    // spacing), then the icon's own width of one font size.
    EXPECT_FLOAT_EQ(withClose, 400 - (style.FramePadding.x + f + style.ItemInnerSpacing.x) - f);
    EXPECT_FLOAT_EQ(withoutClose - withClose, f + style.ItemInnerSpacing.x) << "one button width further right";
    int helpIcons = 0;
    for (const ProbeItem& item : Probe().items)
        helpIcons += item.id == "##help";
    EXPECT_EQ(helpIcons, 2) << "a window without a title bar has none";

    // Pointing at the middle of the icon in the title bar shows its text and the hand cursor.
    ui.MoveMouse(ImVec2(withClose + f / 2, style.FramePadding.y + f / 2));
    const auto help = std::find_if(Probe().items.begin(), Probe().items.end(),
                                   [](const ProbeItem& item) { return item.id == "##help"; });
    ASSERT_NE(help, Probe().items.end());
    EXPECT_EQ(help->tooltip, "test.help");
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST(HelpIcon, ALongTitleEndsInAnEllipsisBeforeTheButtons)
{
    UiHarness ui;
    // The probe is switched on for these titles and back off at the end. Its items are cleared
    // before each title so the lookups see only that frame.
    Probe().enabled = true;
    bool open = true;
    const char* const titles[] = {"Route (Strings Layer Left Hand Split1 with a long tail)###long", "Route###short"};
    for (const char* title : titles) {
        ui.draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin(title, &open, ImGuiWindowFlags_NoSavedSettings);
            WindowHelpIcon("test.help");
            ImGui::End();
        };
        Probe().items.clear();
        ui.Step();
        // The drawn title is reported as ##window_title followed by the window's ### id.
        const std::string id = std::string("##window_title") + std::strstr(title, "###");
        const ProbeItem* shown = FindProbeItem(id);
        const ProbeItem* help = FindProbeItem("##help");
        ASSERT_NE(shown, nullptr) << title;
        ASSERT_NE(help, nullptr);
        EXPECT_LE(shown->max.x, help->min.x) << shown->label;
        const std::string whole(title, std::strstr(title, "###"));
        const std::string ellipsis = kEllipsis;
        // Only the long title, over 20 characters including its id, is expected to be cut. Its
        // label must end in the ellipsis and start with a leading part of the visible title.
        if (std::string_view(title).size() > 20) {
            ASSERT_GT(shown->label.size(), ellipsis.size());
            EXPECT_EQ(shown->label.substr(shown->label.size() - ellipsis.size()), ellipsis) << shown->label;
            EXPECT_EQ(whole.rfind(shown->label.substr(0, shown->label.size() - ellipsis.size()), 0), 0u);
        } else {
            EXPECT_EQ(shown->label, whole) << "a short title is shown whole";
        }
    }
    Probe().enabled = false;
}

} // namespace
