/*
 * Measures UTF-8 text in pixels, cuts it to a width, and builds labels and ImGui ids.
 * TruncateTextToWidth is the core: TextTruncated and DrawRowTexts draw its result and add a
 * tooltip with the whole text when it was cut. The title builders join an icon, a translated
 * label, "###" and a fixed id. CopyToNameBuffer fills fixed buffers without splitting a character.
 */
#include "ui/labels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "ui/imgui_compat.h"

namespace {

float TextWidth(std::string_view text)
{
    // The width is measured on the view's bytes alone, so the text needs no terminator.
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

bool IsContinuationByte(char c)
{
    // UTF-8 continuation bytes have 10 as their top two bits, so such a byte never starts a
    // character.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string TruncateTextToWidth(std::string_view text, float width)
{
    if (width <= 0.0f)
        return {};
    if (TextWidth(text) <= width)
        return std::string(text);
    // The prefix lengths that end a character, shortest first. Widths only
    // grow with the length, so the longest that fits is found by halving.
    std::vector<size_t> lengths;
    // The full length is left out because the whole text was already found too wide. For "aé"
    // (bytes a, C3, A9) the only candidate is length 1.
    for (size_t length = 1; length < text.size(); ++length)
        if (!IsContinuationByte(text[length]))
            lengths.push_back(length);
    auto fits = [&](size_t length) {
        std::string candidate(text.substr(0, length));
        candidate += kEllipsis;
        return TextWidth(candidate) <= width;
    };
    size_t count = 0; // lengths[0..count) fit
    size_t lo = 0;
    size_t hi = lengths.size();
    // This is a binary search over the candidates, relying on wider prefixes never fitting where
    // shorter ones do. count ends at the number of candidates that fit.
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (fits(lengths[mid])) {
            count = mid + 1;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    size_t fitting = count > 0 ? lengths[count - 1] : 0;
    if (fitting > 0)
        return std::string(text.substr(0, fitting)) + kEllipsis;
    // When no prefix fits, the result is the ellipsis alone when it fits, and empty otherwise.
    if (TextWidth(kEllipsis) <= width)
        return kEllipsis;
    return {};
}

float TextTruncated(std::string_view text, const ImVec4* color, float width)
{
    // A negative width means the available width, but a width of exactly 0 still draws an empty
    // text.
    if (width < 0.0f)
        width = ImGui::GetContentRegionAvail().x;
    std::string shown = TruncateTextToWidth(text, width);
    if (color)
        ImGui::TextColored(*color, "%s", shown.c_str());
    else
        ImGui::TextUnformatted(shown.c_str());
    // The size comparison is the cheap test, done first; the tooltip appears only when the text
    // was cut.
    if (shown.size() != text.size() || shown != text) {
        std::string full(text);
        ItemTooltip(full.c_str());
    }
    return ImGui::GetItemRectSize().x;
}

RowText DrawRowTexts(float rowLeft, std::string_view icon, ImU32 iconColor, float iconColumn, std::string_view text)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // Positions come from the last item's rectangle, so this must follow the row's item directly.
    // Everything drawn is clipped to that rectangle.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float textY = min.y + (max.y - min.y - ImGui::GetTextLineHeight()) / 2;
    const float columnLeft = rowLeft + style.FramePadding.x;
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    drawList->PushClipRect(min, max, true);
    if (!icon.empty()) {
        // The icon is centred in its column: a column 20 wide and an icon 12 wide give an offset
        // of 4.
        const float iconX = columnLeft + (iconColumn - TextWidth(icon)) / 2;
        drawList->AddText(ImVec2(iconX, textY), iconColor, icon.data(), icon.data() + icon.size());
    }
    const float textX = iconColumn > 0 ? columnLeft + iconColumn + style.ItemInnerSpacing.x : columnLeft;
    RowText row;
    // The text may extend up to the item's right edge minus the frame padding.
    row.shown = TruncateTextToWidth(text, max.x - style.FramePadding.x - textX);
    drawList->AddText(ImVec2(textX, textY), ImGui::GetColorU32(ImGuiCol_Text), row.shown.c_str());
    drawList->PopClipRect();
    if (row.shown != text) {
        std::string full(text);
        ItemTooltip(full.c_str());
    }
    // The drawn text's rectangle is returned so the caller can hit-test or decorate it.
    row.min = ImVec2(textX, textY);
    row.max = ImVec2(textX + TextWidth(row.shown), textY + ImGui::GetTextLineHeight());
    return row;
}

std::string MakeIconLabel(const char* icon, const char* labelKey)
{
    std::string label = icon ? icon : "";
    label += "  ";
    label += Tr(labelKey);
    return label;
}

std::string MakeWindowTitle(const char* icon, const char* titleKey, std::string_view id)
{
    std::string title = MakeIconLabel(icon, titleKey);
    title += "###";
    title += id;
    return title;
}

std::string MakePopupTitle(const char* labelKey, std::string_view id)
{
    std::string title = Tr(labelKey);
    title += "###";
    title += id;
    return title;
}

std::string ConcatStrings(std::string_view a, std::string_view b)
{
    std::string out;
    out.reserve(a.size() + b.size());
    out += a;
    out += b;
    return out;
}

void CopyToNameBuffer(char* buffer, size_t size, std::string_view text)
{
    if (!buffer || size == 0)
        return;
    // The cut backs up only when the text was shortened. With size 4 and "abé" (a, b, C3, A9),
    // length 3 lands on A9 and backs up to 2, giving "ab".
    size_t length = std::min(text.size(), size - 1);
    // Never half a character: a cut inside one goes back to its start.
    if (length < text.size())
        while (length > 0 && IsContinuationByte(text[length]))
            --length;
    std::copy_n(text.data(), length, buffer);
    buffer[length] = '\0';
}

void SameLineWithSpacing()
{
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x);
}

float CalcNumberTextWidth(uint64_t number)
{
    return TextWidth(std::to_string(number));
}
