#pragma once
// Icon glyphs of the icon font (U+E... and U+F...) and the music font, as
// UTF-8 text, named by what they show. Only the glyphs in use are listed.
inline constexpr const char* IconInfo = "\xEF\x81\x9A";          // U+F05A circle-info
inline constexpr const char* IconWarning = "\xEF\x81\xB1";       // U+F071 triangle-exclamation
inline constexpr const char* IconError = "\xEF\x81\x97";         // U+F057 circle-xmark
inline constexpr const char* IconHelp = "\xEF\x81\x99";          // U+F059 circle-question
inline constexpr const char* IconUpdate = "\xEF\x8D\x9B";        // U+F35B circle-up
inline constexpr const char* IconFile = "\xEF\x85\x9B"; // U+F15B file
inline constexpr const char* IconNewFile = "\xEE\x92\x94"; // U+E494 file-circle-plus
inline constexpr const char* IconFolderOpen = "\xEF\x81\xBC"; // U+F07C folder-open
inline constexpr const char* IconHistory = "\xEF\x87\x9A"; // U+F1DA clock-rotate-left
inline constexpr const char* IconSave = "\xEF\x83\x87"; // U+F0C7 floppy-disk
inline constexpr const char* IconSettings = "\xEF\x80\x93"; // U+F013 gear
inline constexpr const char* IconQuit = "\xEF\x94\xAB"; // U+F52B door-open
inline constexpr const char* IconEdit = "\xEF\x8C\x85"; // U+F305 pen
inline constexpr const char* IconUndo = "\xEF\x82\xA8"; // U+F0A8 circle-arrow-left
inline constexpr const char* IconRedo = "\xEF\x81\xA1"; // U+F061 arrow-right
inline constexpr const char* IconViews = "\xEF\x8B\x90"; // U+F2D0 window-maximize
inline constexpr const char* IconPlug = "\xEF\x87\xA6"; // U+F1E6 plug
inline constexpr const char* IconRouting = "\xEF\x93\x97"; // U+F4D7 route
inline constexpr const char* IconMusic = "\xEF\x80\x81"; // U+F001 music
inline constexpr const char* IconChart = "\xEF\xA0\xBE"; // U+F83E wave-square
inline constexpr const char* IconGamepad = "\xEF\x84\x9B"; // U+F11B gamepad
inline constexpr const char* IconRocket = "\xEF\x84\xB5"; // U+F135 rocket
inline constexpr const char* IconHome = "\xEF\x80\x95"; // U+F015 house
inline constexpr const char* IconBook = "\xEF\x94\x98"; // U+F518 book-open
inline constexpr const char* IconTerminal = "\xEF\x84\xA0"; // U+F120 terminal
inline constexpr const char* IconLock = "\xEF\x80\xA3"; // U+F023 lock
inline constexpr const char* IconUnlock = "\xEF\x8F\x81"; // U+F3C1 lock-open
inline constexpr const char* IconTag = "\xEF\x80\xAB";  // U+F02B tag
inline constexpr const char* IconGlobe = "\xEF\x82\xAC"; // U+F0AC globe
inline constexpr const char* IconSmile = "\xEF\x84\x98"; // U+F118 face-smile
inline constexpr const char* IconSliders = "\xEF\x87\x9E"; // U+F1DE sliders
inline constexpr const char* IconProcessors = "\xEF\x8B\x9B"; // U+F2DB microchip
