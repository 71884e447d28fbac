#pragma once
// Headless frames of the program's own UI for tests: a GUI context set up by
// SetupUi, frame stepping, mouse and keyboard input, and the probe the
// program's widgets report to. Input in Dear ImGui 1.86 is state: a click
// takes three frames (hover, press, release over the item).
//
//   UiHarness ui;                         // 1280x800, content scale 1
//   ui.draw = [&] { ImGui::Begin("w"); ...; ImGui::End(); };
//   ui.Step();                            // one frame, probe filled
//   ASSERT_TRUE(ui.ClickItem("##my_button"));
#include <imgui.h>

#include <functional>
#include <string>

#include "support/sanitizer.h"
#include "ui/ui_probe.h"

struct UiHarnessOptions {
    ImVec2 displaySize{1280.0f, 800.0f};
    float contentScale = 1.0f;
    bool setupUi = true; // false: the library's default font and style only
};

// While it lives, XDG_DATA_HOME points at a fresh temporary folder of its
// own, unless the test has already pointed it into a folder of its own (a
// TempHome, or an outer one of these; the test program's home is shared by
// all its tests, support/program_home.h): SetupUi's ui.ini path and what the
// windows save never touch a real user's data folder, and nothing a test
// saved is found by the tests after it. UiHarness and RealWindow hold one.
class TemporaryDataHome {
public:
    TemporaryDataHome();
    ~TemporaryDataHome();
    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

private:
    std::string made; // empty: the folder was temporary already
    std::string found;
    bool hadFound = false;
};

// Modifier keys held with a key press.
struct UiMods {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

// One harness at a time (it owns the current GUI context).
class UiHarness {
public:
    explicit UiHarness(UiHarnessOptions options = {});
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    // What one frame draws, between NewFrame and Render.
    std::function<void()> draw;

    // Runs frames: the probe is cleared before each and holds the last one.
    void Step(int frames = 1);

    // Mouse: a move takes a frame; a click moves, presses and releases
    // (three frames); a drag presses at from, moves in steps, releases at to.
    void MoveMouse(ImVec2 pos);
    void Click(ImVec2 pos, int button = 0);
    void DoubleClick(ImVec2 pos);
    void Drag(ImVec2 from, ImVec2 to, int steps = 8, int button = 0);
    void Wheel(ImVec2 pos, float lines);

    // A probe item found by its id in the last frame: hover, click or drag by
    // its centre. False when the item was not drawn.
    bool HoverItem(const std::string& probeId);
    bool ClickItem(const std::string& probeId, int button = 0);
    bool ItemCentre(const std::string& probeId, ImVec2& centre) const;

    // Keys by SDL scancode (SDL_SCANCODE_...), pressed and released over two
    // frames with the given modifiers held; text as typed characters.
    void PressKey(int scancode, UiMods mods = {});
    // ImGuiKey_Enter, ImGuiKey_Escape, ImGuiKey_Tab... through the key map.
    void PressNamedKey(ImGuiKey key, UiMods mods = {});
    void HoldMods(UiMods mods); // held until changed
    void TypeText(const char* utf8);

    // The tooltip text the probe saw last frame for an item (empty: none).
    std::string TooltipOf(const std::string& probeId) const;
    // Whether a window with this name or "###id" exists.
    static bool WindowExists(const char* name);

private:
    void Frame();
    TemporaryDataHome dataHome; // first: before SetupUi names ui.ini
    ImGuiContext* context = nullptr;
    float savedTooltipDelay = 0.0f;
};
