/*
 * Shows the welcome modal while its request flag is set. A knob edits the hide-on-start-up
 * setting, one button clears the request and closes the popup, and two buttons open the home page
 * and the documentation. The language picker writes the chosen code to the global settings, loads
 * that locale and asks for a font rebuild.
 */
#include "ui/tools/welcome_window.h"

#include <imgui.h>

#include <array>
#include <cfloat>
#include <string>

#include "core/localisation.h"
#include "core/platform/platform.h"
#include "core/settings.h"
#include "model/editor_state.h"
#include "model/filtered_popup_item.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/knob.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// The picker's filter text, kept at file scope so it lasts from one frame to the next.
char g_languageFilter[kFilterBufferSize] = {};

// Gives the table index of the language in the settings. The last matching row wins, and 0 is
// returned when none matches, so an unknown code shows the first entry's label.
size_t CurrentLanguageIndex()
{
    size_t current = 0;
    for (size_t i = 0; i < std::size(LanguageTable); ++i)
        if (GlobalAppSettings.language == LanguageTable[i].code)
            current = i;
    return current;
}

void DrawLanguagePicker()
{
    ImGui::PushID("##welcome_language");
    // The items are rebuilt every frame from translated labels, so they follow a newly chosen
    // language; each item's id is its table index.
    std::array<FilteredPopupItem, std::size(LanguageTable)> items;
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = PopupItem(Tr(LanguageTable[i].labelKey), i);
    const size_t current = CurrentLanguageIndex();
    FilteredPopupHeader header;
    header.glyph = IconGlobe;
    header.noneKey = "settings.language";
    FilteredPopup("language", "settings.language", header, items, g_languageFilter, "common.no_matches",
                  items[current].label, [current](const FilteredPopupItem& item) {
                      // Choosing the language already in use does nothing, and an id past the
                      // table is ignored instead of being used as an index.
                      if (item.id == current || item.id >= std::size(LanguageTable))
                          return;
                      GlobalAppSettings.language = LanguageTable[item.id].code;
                      LoadLocale(GlobalAppSettings.language);
                      RequestFontRebuild();
                  });
    ImGui::PopID();
}

} // namespace

void DrawWelcomeWindow()
{
    if (!WelcomeRequested())
        return;
    // Only the text after "###" forms the popup's id, so the popup stays the same one when a
    // language change retranslates the title.
    const std::string title = std::string(IconRocket) + "  " + Tr("welcome.title") + "###welcome";
    // Passing the request flag lets the close button clear it. When the popup does not begin,
    // nothing is drawn and EndPopup must not be called.
    if (!BeginCenteredModal(title.c_str(), &WelcomeRequested()))
        return;
    WrappedText(Tr("welcome.message"));
    ImGui::Spacing();
    ToggleKnob("##welcome_hide_on_startup", &GlobalAppSettings.hideWelcomeOnStartup, false);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(Tr("welcome.hide_on_startup"));
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();

    const ImVec4 success = PaletteColor(ThemeColor_Success);
    const std::string start = std::string(Tr("welcome.get_started")) + "##welcome_get_started";
    if (KnobButton(start.c_str(), IconRocket, true, &success)) {
        WelcomeRequested() = false;
        ImGui::CloseCurrentPopup();
    }
    // Double spacing separates the start button, the picker and the pair of links; the two links
    // keep the normal spacing.
    const float gap = 2 * ImGui::GetStyle().ItemSpacing.x;
    ImGui::SameLine(0.0f, gap);
    DrawLanguagePicker();
    ImGui::SameLine(0.0f, gap);
    const std::string home = std::string(Tr("about.homepage")) + "##welcome_homepage";
    if (KnobButton(home.c_str(), IconHome, false))
        Tarnwick::Platform::OpenUrl(HomePageAddress());
    ImGui::SameLine();
    const std::string docs = std::string(Tr("welcome.documentation")) + "##welcome_documentation";
    if (KnobButton(docs.c_str(), IconBook, false))
        Tarnwick::Platform::OpenUrl(DocumentationAddress());
    ImGui::EndPopup();
}
