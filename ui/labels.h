#pragma once
// Text shared by every window: cutting a text to a width, window and popup
// names (icon, translated title, "###" and a stable id), the name buffers of
// the editors, and small measuring helpers. UI thread only.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest prefix that fits the width with "..." after it, never ending
// inside a UTF-8 character; the whole text when it fits; "..." alone, or
// nothing, when no prefix fits. A width of 0 or less gives nothing.
std::string TruncateTextToWidth(std::string_view text, float width);

// Draws the text cut to the width (a negative width: the available width),
// in the colour when one is given; hovering a cut text shows the whole text.
// Returns the drawn item's width.
float TextTruncated(std::string_view text, const ImVec4* color, float width);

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
