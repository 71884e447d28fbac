#pragma once
// Every icon glyph the windows draw, as UTF-8 text, one name each: the icon
// font's (U+E... and U+F...) and the music font's dynamics. Names say what
// the glyph shows or, where it serves one purpose only, what it is for. The
// atlas bakes the icon font's whole private-use range (theme.cpp), so a glyph
// added here is drawn; the theme test checks each against the loaded font
// and that no code point has two names. The icons a user picks for a preset
// are saved by name (model/preset_icons.h); their glyphs are PresetIconGlyphs
// at the end.
#include "model/preset_icons.h"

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

// Preset icons: the glyphs a user picks for a preset (saved by name, see
// model/preset_icons.h) that no window uses otherwise
inline constexpr const char* IconStar = "\xEF\x80\x85";        // U+F005 star
inline constexpr const char* IconHeart = "\xEF\x80\x84";       // U+F004 heart
inline constexpr const char* IconFire = "\xEF\x81\xAD";        // U+F06D fire
inline constexpr const char* IconLeaf = "\xEF\x81\xAC";        // U+F06C leaf
inline constexpr const char* IconCloud = "\xEF\x83\x82";       // U+F0C2 cloud
inline constexpr const char* IconSun = "\xEF\x86\x85";         // U+F185 sun
inline constexpr const char* IconMoon = "\xEF\x86\x86";        // U+F186 moon
inline constexpr const char* IconGem = "\xEF\x8E\xA5";         // U+F3A5 gem
inline constexpr const char* IconCrown = "\xEF\x94\xA1";       // U+F521 crown
inline constexpr const char* IconCompass = "\xEF\x85\x8E";     // U+F14E compass
inline constexpr const char* IconLightbulb = "\xEF\x83\xAB";   // U+F0EB lightbulb
inline constexpr const char* IconBookmark = "\xEF\x80\xAE";    // U+F02E bookmark
inline constexpr const char* IconFlag = "\xEF\x80\xA4";        // U+F024 flag
inline constexpr const char* IconTrophy = "\xEF\x82\x91";      // U+F091 trophy
inline constexpr const char* IconPuzzle = "\xEF\x84\xAE";      // U+F12E puzzle
inline constexpr const char* IconBullseye = "\xEF\x85\x80";    // U+F140 bullseye
inline constexpr const char* IconEye = "\xEF\x81\xAE";         // U+F06E eye
inline constexpr const char* IconGhost = "\xEF\x9B\xA2";       // U+F6E2 ghost
inline constexpr const char* IconDragon = "\xEF\x9B\x95";      // U+F6D5 dragon
inline constexpr const char* IconFeather = "\xEF\x94\xAD";     // U+F52D feather
inline constexpr const char* IconSnowflake = "\xEF\x8B\x9C";   // U+F2DC snowflake
inline constexpr const char* IconInfinity = "\xEF\x94\xB4";    // U+F534 infinity
inline constexpr const char* IconAtom = "\xEF\x97\x92";        // U+F5D2 atom
inline constexpr const char* IconBrain = "\xEF\x97\x9C";       // U+F5DC brain
inline constexpr const char* IconFingerprint = "\xEF\x95\xB7"; // U+F577 fingerprint
inline constexpr const char* IconPaw = "\xEF\x86\xB0";         // U+F1B0 paw
inline constexpr const char* IconMask = "\xEF\x9B\xBA";        // U+F6FA mask
inline constexpr const char* IconChessKnight = "\xEF\x91\x81"; // U+F441 chess-knight
inline constexpr const char* IconMugHot = "\xEF\x9E\xB6";      // U+F7B6 mug-hot
inline constexpr const char* IconCamera = "\xEF\x80\xB0";      // U+F030 camera
inline constexpr const char* IconPaperPlane = "\xEF\x87\x98";  // U+F1D8 paper-plane
inline constexpr const char* IconAnchor = "\xEF\x84\xBD";      // U+F13D anchor
inline constexpr const char* IconDiamond = "\xEF\x88\x99";     // U+F219 diamond

// The glyph of each preset icon, by row of PresetIconNames.
inline constexpr PresetIconGlyphTable PresetIconGlyphs{
    IconStar, IconHeart, IconFire, IconLeaf, IconCloud, IconSun, IconMoon, IconBolt, IconGem, IconCrown, IconRocket,
    IconCompass, IconLightbulb, IconBookmark, IconFlag, IconTag, IconTrophy, IconPuzzle, IconBullseye, IconEye,
    IconGhost, IconDragon, IconFeather, IconSnowflake, IconInfinity, IconAtom, IconBrain, IconFingerprint, IconPaw,
    IconMask, IconChessKnight, IconMugHot, IconCamera, IconGlobe, IconPaperPlane, IconAnchor, IconDiamond, IconBell,
};
