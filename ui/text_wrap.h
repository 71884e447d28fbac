#pragma once
// Every wrapped text of the program goes through here, so Chinese,
// Japanese and Korean lines break between their characters and Latin words
// stay whole (Dear ImGui 1.86 breaks only at spaces, or anywhere).
#include <imgui.h>

#include <string>
#include <string_view>

// The text with line feeds where it wraps at width pixels in font at size.
std::string WrapTextForFont(const ImFont* font, float size, std::string_view text, float width);

// Draws the text in the current font wrapped at wrapPosX, a window-local x
// as PushTextWrapPos takes it; 0 wraps at the content region's right edge.
void WrappedText(std::string_view text, float wrapPosX = 0.0f);
