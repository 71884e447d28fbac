#pragma once
// Text shared by every window: cutting a text to a width, window and popup
// names (icon, translated title, "###" and a stable id), the name buffers of
// the editors, and small measuring helpers. UI thread only.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one-character ellipsis (U+2026) that ends every cut text.
inline constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The longest prefix that fits the width with the ellipsis after it, never
// ending inside a UTF-8 character; the whole text when it fits; "…" alone, or
// nothing, when no prefix fits. A width of 0 or less gives nothing.
std::string TruncateTextToWidth(std::string_view text, float width);

// Draws the text cut to the width (a negative width: the available width),
// in the colour when one is given; hovering a cut text shows the whole text.
// Returns the drawn item's width.
float TextTruncated(std::string_view text, const ImVec4* color, float width);

// The texts of a list row drawn beside a captionless selectable (so that
// "##" or "%" in a name shows as typed): an optional icon centred in a column
// of iconColumn (0: none) from the row's left plus frame padding, then the
// text after it, cut to the row with the ellipsis and shown whole in the
// row's tooltip. Call right after the row's item.
struct RowText {
    std::string shown;
    ImVec2 min; // where the text was drawn
    ImVec2 max;
};
RowText DrawRowTexts(float rowLeft, std::string_view icon, ImU32 iconColor, float iconColumn, std::string_view text);

// icon, two spaces, the translated label.
std::string MakeIconLabel(const char* icon, const char* labelKey);
// MakeIconLabel, "###", id: the title may change language, the id stays.
std::string MakeWindowTitle(const char* icon, const char* titleKey, std::string_view id);
// The translated label, "###", id (no icon).
std::string MakePopupTitle(const char* labelKey, std::string_view id);
std::string ConcatStrings(std::string_view a, std::string_view b);

// The editors' 128-byte name buffers.
inline constexpr size_t kNameBufferSize = 128;
// Copies at most size - 1 bytes, cut back to a whole UTF-8 character, and
// always terminates the text.
void CopyToNameBuffer(char* buffer, size_t size, std::string_view text);
template <size_t N> void CopyToNameBuffer(char (&buffer)[N], std::string_view text)
{
    CopyToNameBuffer(buffer, N, text);
}

// Continues on the same line, the style's item spacing apart.
void SameLineWithSpacing();
// The width of the number's decimal text.
float CalcNumberTextWidth(uint64_t number);
