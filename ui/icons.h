#pragma once
// Every icon glyph the windows draw, as UTF-8 text, one name each: the icon
// font's (U+E... and U+F...) and the music font's dynamics. Names say what
// the glyph shows or, where it serves one purpose only, what it is for. The
// atlas bakes the icon font's whole private-use range (theme.cpp), so a glyph
// added here is drawn; the theme test checks each against the loaded font
// and that no code point has two names. The icons a user picks for a preset
// are model/preset_library.cpp's table, saved by name.

// Messages and help
inline constexpr const char* IconInfo = "\xEF\x81\x9A";    // U+F05A circle-info
inline constexpr const char* IconWarning = "\xEF\x81\xB1"; // U+F071 triangle-exclamation
inline constexpr const char* IconError = "\xEF\x81\x97";   // U+F057 circle-xmark
inline constexpr const char* IconHelp = "\xEF\x81\x99";    // U+F059 circle-question
inline constexpr const char* IconUpdate = "\xEF\x8D\x9B";  // U+F35B circle-up
inline constexpr const char* IconCheck = "\xEF\x80\x8C";   // U+F00C check
inline constexpr const char* IconXMark = "\xEF\x80\x8D";   // U+F00D xmark

// Files and the program
inline constexpr const char* IconFile = "\xEF\x85\x9B";       // U+F15B file
inline constexpr const char* IconNewFile = "\xEE\x92\x94";    // U+E494 file-circle-plus
inline constexpr const char* IconFolder = "\xEF\x81\xBB";     // U+F07B folder
inline constexpr const char* IconFolderOpen = "\xEF\x81\xBC"; // U+F07C folder-open
inline constexpr const char* IconHistory = "\xEF\x87\x9A";    // U+F1DA clock-rotate-left
inline constexpr const char* IconSave = "\xEF\x83\x87";       // U+F0C7 floppy-disk
inline constexpr const char* IconSettings = "\xEF\x80\x93";   // U+F013 gear
inline constexpr const char* IconQuit = "\xEF\x94\xAB";       // U+F52B door-open
inline constexpr const char* IconViews = "\xEF\x8B\x90";      // U+F2D0 window-maximize
inline constexpr const char* IconHome = "\xEF\x80\x95";       // U+F015 house
inline constexpr const char* IconBook = "\xEF\x94\x98";       // U+F518 book-open
inline constexpr const char* IconTerminal = "\xEF\x84\xA0";   // U+F120 terminal
inline constexpr const char* IconRocket = "\xEF\x84\xB5";     // U+F135 rocket
inline constexpr const char* IconGamepad = "\xEF\x84\x9B";    // U+F11B gamepad
inline constexpr const char* IconGlobe = "\xEF\x82\xAC";      // U+F0AC globe
inline constexpr const char* IconSmile = "\xEF\x84\x98";      // U+F118 face-smile
inline constexpr const char* IconPalette = "\xEF\x94\xBF";    // U+F53F palette
inline constexpr const char* IconTag = "\xEF\x80\xAB";        // U+F02B tag
inline constexpr const char* IconLock = "\xEF\x80\xA3";       // U+F023 lock
inline constexpr const char* IconUnlock = "\xEF\x8F\x81";     // U+F3C1 lock-open

// Editing
inline constexpr const char* IconEdit = "\xEF\x8C\x85";         // U+F305 pen-fancy
inline constexpr const char* IconRename = "\xEF\x8C\x84";       // U+F304 pen
inline constexpr const char* IconEditRoute = "\xEF\x81\x84";    // U+F044 pen-to-square
inline constexpr const char* IconUndo = "\xEF\x82\xA8";         // U+F0A8 circle-arrow-left
inline constexpr const char* IconArrowLeft = "\xEF\x81\xA0";    // U+F060 arrow-left
inline constexpr const char* IconArrowRight = "\xEF\x81\xA1";   // U+F061 arrow-right
inline constexpr const char* IconAdd = "\xEF\x81\x95";          // U+F055 circle-plus
inline constexpr const char* IconRemove = "\xEF\x81\x96";       // U+F056 circle-minus
inline constexpr const char* IconTrash = "\xEF\x87\xB8";        // U+F1F8 trash-can
inline constexpr const char* IconDuplicate = "\xEF\x89\x8D";    // U+F24D clone
inline constexpr const char* IconSheets = "\xEF\x83\x85";       // U+F0C5 copy: two sheets
inline constexpr const char* IconCopy = "\xEF\x8C\xA8";         // U+F328 clipboard
inline constexpr const char* IconPaste = "\xEF\x83\xAA";        // U+F0EA paste
inline constexpr const char* IconReset = "\xEF\x83\xA2";        // U+F0E2 rotate-left
inline constexpr const char* IconRefresh = "\xEF\x80\xA1";      // U+F021 arrows-rotate
inline constexpr const char* IconMoveUp = "\xEF\x82\xAA";       // U+F0AA circle-arrow-up
inline constexpr const char* IconMoveDown = "\xEF\x82\xAB";     // U+F0AB circle-arrow-down
inline constexpr const char* IconFilter = "\xEF\x82\xB0";       // U+F0B0 filter
inline constexpr const char* IconSelectAll = "\xEF\x85\x8A";    // U+F14A square-check
inline constexpr const char* IconClear = "\xEF\x84\xAD";        // U+F12D eraser
inline constexpr const char* IconChevronDown = "\xEF\x81\xB8";  // U+F078 chevron-down: open
inline constexpr const char* IconChevronRight = "\xEF\x81\x94"; // U+F054 chevron-right: closed
inline constexpr const char* IconToggleOn = "\xEF\x88\x85";     // U+F205 toggle-on
inline constexpr const char* IconToggleOff = "\xEF\x88\x84";    // U+F204 toggle-off
inline constexpr const char* IconPlay = "\xEF\x81\x8B";         // U+F04B play

// Ports, routes and what they do to the music
inline constexpr const char* IconPlug = "\xEF\x87\xA6";           // U+F1E6 plug
inline constexpr const char* IconRouting = "\xEF\x93\x97";        // U+F4D7 route
inline constexpr const char* IconInput = "\xEF\x82\x90";          // U+F090 right-to-bracket
inline constexpr const char* IconOutput = "\xEF\x82\x8B";         // U+F08B right-from-bracket
inline constexpr const char* IconBidirectional = "\xEF\x81\xBE";  // U+F07E arrows-left-right
inline constexpr const char* IconMusic = "\xEF\x80\x81";          // U+F001 music
inline constexpr const char* IconSliders = "\xEF\x87\x9E";        // U+F1DE sliders
inline constexpr const char* IconProcessors = "\xEF\x8B\x9B";     // U+F2DB microchip
inline constexpr const char* IconVolume = "\xEF\x80\xA8";         // U+F028 volume-high
inline constexpr const char* IconMagnet = "\xEF\x81\xB6";         // U+F076 magnet
inline constexpr const char* IconClock = "\xEF\x80\x97";          // U+F017 clock
inline constexpr const char* IconStopwatch = "\xEF\x8B\xB2";      // U+F2F2 stopwatch
inline constexpr const char* IconHourglass = "\xEF\x89\x92";      // U+F252 hourglass-half
inline constexpr const char* IconLink = "\xEF\x83\x81";           // U+F0C1 link
inline constexpr const char* IconVoiceSplitting = "\xEE\x84\xBB"; // U+E13B arrows-split-up-and-left
inline constexpr const char* IconSquare = "\xEF\x91\x9C";         // U+F45C square-full
inline constexpr const char* IconBolt = "\xEF\x83\xA7";           // U+F0E7 bolt
inline constexpr const char* IconBell = "\xEF\x83\xB3";           // U+F0F3 bell
inline constexpr const char* IconRobot = "\xEF\x95\x84";          // U+F544 robot
inline constexpr const char* IconGauge = "\xEF\x98\xA5";          // U+F625 gauge-high
inline constexpr const char* IconHand = "\xEF\x89\x96";           // U+F256 hand
inline constexpr const char* IconArrowsUpDown = "\xEF\x81\xBD";   // U+F07D arrows-up-down
inline constexpr const char* IconNodes = "\xEE\x93\xA2";          // U+E4E2 circle-nodes
inline constexpr const char* IconCode = "\xEF\x84\xA1";           // U+F121 code
inline constexpr const char* IconRightLeft = "\xEF\x8D\xA2";      // U+F362 right-left
inline constexpr const char* IconRuler = "\xEF\x95\x85";          // U+F545 ruler
inline constexpr const char* IconPenRuler = "\xEF\x96\xAE";       // U+F5AE pen-ruler
inline constexpr const char* IconUserGroup = "\xEF\x94\x80";      // U+F500 user-group

// Charts
inline constexpr const char* IconChartLine = "\xEF\x88\x81";  // U+F201 chart-line
inline constexpr const char* IconChartArea = "\xEF\x87\xBE";  // U+F1FE chart-area
inline constexpr const char* IconSquareWave = "\xEF\xA0\xBE"; // U+F83E wave-square

// Music font: dynamics, quietest first
inline constexpr const char* IconDynamicPPP = "\xEE\x94\xAA"; // U+E52A ppp
inline constexpr const char* IconDynamicPP = "\xEE\x94\xAB";  // U+E52B pp
inline constexpr const char* IconDynamicP = "\xEE\x94\xA0";   // U+E520 p
inline constexpr const char* IconDynamicMP = "\xEE\x94\xAC";  // U+E52C mp
inline constexpr const char* IconDynamicMF = "\xEE\x94\xAD";  // U+E52D mf
inline constexpr const char* IconDynamicF = "\xEE\x94\xA2";   // U+E522 f
inline constexpr const char* IconDynamicFF = "\xEE\x94\xAF";  // U+E52F ff
inline constexpr const char* IconDynamicFFF = "\xEE\x94\xB0"; // U+E530 fff
