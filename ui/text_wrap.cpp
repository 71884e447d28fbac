/*
 * Passes a Dear ImGui font's glyph advances, its fallback advance and a size ratio to WrapText. It
 * then draws the returned text, with its line feeds, unformatted.
 */
#include "ui/text_wrap.h"

#include <algorithm>

#include "ui/rules/line_breaks.h"

std::string WrapTextForFont(const ImFont* font, float size, std::string_view text, float width)
{
    const AdvanceTable advances{font->IndexAdvanceX.Data, font->IndexAdvanceX.Size, font->FallbackAdvanceX,
                                size / font->FontSize};
    return WrapText(text, width, advances);
}

void WrappedText(std::string_view text, float wrapPosX)
{
    // A window-local wrapPosX minus the cursor x gives the width left on the line. It is floored
    // at 1 px below, so WrapText never gets zero or a negative width.
    const float width = wrapPosX > 0.0f ? wrapPosX - ImGui::GetCursorPosX() : ImGui::GetContentRegionAvail().x;
    const std::string wrapped = WrapTextForFont(ImGui::GetFont(), ImGui::GetFontSize(), text, std::max(width, 1.0f));
    ImGui::TextUnformatted(wrapped.data(), wrapped.data() + wrapped.size());
}
