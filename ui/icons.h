#pragma once
// Icon glyphs of the icon font (U+E... and U+F...) and the music font, as
// UTF-8 text, named by what they show. Only the glyphs in use are listed.
inline constexpr const char* IconInfo = "\xEF\x81\x9A";          // U+F05A circle-info
inline constexpr const char* IconWarning = "\xEF\x81\xB1";       // U+F071 triangle-exclamation
inline constexpr const char* IconError = "\xEF\x81\x97";         // U+F057 circle-xmark
inline constexpr const char* IconHelp = "\xEF\x81\x99";          // U+F059 circle-question
inline constexpr const char* IconUpdate = "\xEF\x8D\x9B";        // U+F35B circle-up
