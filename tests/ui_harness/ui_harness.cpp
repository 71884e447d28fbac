/*
 * Runs the program's GUI for tests without a screen. TemporaryDataHome points XDG_DATA_HOME at a
 * private temporary folder while it lives, then restores the variable. UiHarness creates and owns
 * a GUI context, maps keys as the SDL back end does, zeroes the tooltip delay and enables the
 * probe. Each input helper sets input state and runs one or more Frame calls; each Frame clears
 * the probe, runs draw and renders. Lookups by probe id read the last frame, so an item must have
 * been drawn before it can be hovered or clicked.
 */
#include "ui_harness/ui_harness.h"

#include <SDL.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/program_home.h"
#include "ui/imgui_compat.h"
#include "ui/theme.h"

TemporaryDataHome::TemporaryDataHome()
{
    namespace fs = std::filesystem;
    const std::string temp = fs::temp_directory_path().string();
    const char* current = std::getenv("XDG_DATA_HOME");
    // A prefix check (rfind at 0): the variable is kept when it already lies under the temp
    // directory and IsProgramDataHome rejects it. In that case made stays empty and the destructor
    // does nothing.
    if (current && std::string(current).rfind(temp, 0) == 0 && !IsProgramDataHome(current))
        return;
    std::string pattern = (fs::temp_directory_path() / "tarnwick-ui-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place. On failure made stays empty, so the variable is left
    // as it was and nothing is removed later.
    if (!mkdtemp(pattern.data()))
        return;
    made = pattern;
    // Records set versus unset, so the destructor can tell an unset variable from one set to an
    // empty string.
    hadFound = current != nullptr;
    found = current ? current : "";
    setenv("XDG_DATA_HOME", made.c_str(), 1);
}

TemporaryDataHome::~TemporaryDataHome()
{
    // An empty made means the constructor changed nothing, so there is nothing to restore or
    // remove.
    if (made.empty())
        return;
    if (hadFound)
        setenv("XDG_DATA_HOME", found.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
}

UiHarness::UiHarness(UiHarnessOptions options)
{
    // One harness at a time: its context is the current one.
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = options.displaySize;
    // A fixed 60 Hz step, so hover and double-click timing advance the same way on every run.
    io.DeltaTime = 1.0f / 60.0f;
    // The SDL2 back end's key map, so GetKeyIndex(ImGuiKey_...) answers as
    // in the program.
    const std::pair<ImGuiKey, int> keys[] = {
        {ImGuiKey_Tab, SDL_SCANCODE_TAB},          {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
        {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
        {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},   {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
        {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
        {ImGuiKey_End, SDL_SCANCODE_END},          {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
        {ImGuiKey_Delete, SDL_SCANCODE_DELETE},    {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
        {ImGuiKey_Space, SDL_SCANCODE_SPACE},      {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
        {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},    {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
        {ImGuiKey_A, SDL_SCANCODE_A},              {ImGuiKey_C, SDL_SCANCODE_C},
        {ImGuiKey_V, SDL_SCANCODE_V},              {ImGuiKey_X, SDL_SCANCODE_X},
        {ImGuiKey_Y, SDL_SCANCODE_Y},              {ImGuiKey_Z, SDL_SCANCODE_Z},
    };
    // PressKey sets KeysDown[scancode], and Dear ImGui reads named keys through KeyMap. This list
    // therefore decides which ImGuiKey values PressNamedKey can reach.
    for (const auto& [key, scancode] : keys)
        io.KeyMap[key] = scancode;
    if (options.setupUi)
        SetupUi(options.contentScale);
    else
        io.Fonts->AddFontDefault();
    io.IniFilename = nullptr; // after SetupUi, which names ui.ini
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // NewFrame requires a built font atlas, and there is no renderer back end here to build it.
    // The pixels are discarded.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // Tooltips show on the first hovered frame; the destructor puts the saved delay back.
    savedTooltipDelay = ItemTooltipDelay;
    ItemTooltipDelay = 0.0f;
    // Resets the shared probe, so nothing from an earlier test remains in it.
    Probe() = UiProbe{};
    Probe().enabled = true;
    // Nothing is pressed on a context's first frame.
    io.MousePos = ImVec2(-1000.0f, -1000.0f);
    // One frame up front, so the probe holds items and positions before the first lookup.
    Frame();
}

UiHarness::~UiHarness()
{
    Probe() = UiProbe{};
    ItemTooltipDelay = savedTooltipDelay;
    ImGui::DestroyContext(context);
}

void UiHarness::Frame()
{
    // Cleared before NewFrame, so after a frame the probe holds only what that frame drew.
    Probe().items.clear();
    Probe().tooltips.clear();
    ImGui::NewFrame();
    if (draw)
        draw();
    ImGui::Render();
}

void UiHarness::Step(int frames)
{
    for (int i = 0; i < frames; ++i)
        Frame();
}

void UiHarness::MoveMouse(ImVec2 pos)
{
    // The position is read at the next NewFrame, so every move costs one frame.
    ImGui::GetIO().MousePos = pos;
    Frame();
}

void UiHarness::Click(ImVec2 pos, int button)
{
    ImGuiIO& io = ImGui::GetIO();
    MoveMouse(pos);
    // Press and release go in separate frames. Dear ImGui samples state once per frame, so a press
    // and release within one frame would go unseen.
    io.MouseDown[button] = true;
    Frame();
    io.MouseDown[button] = false;
    Frame();
}

void UiHarness::DoubleClick(ImVec2 pos)
{
    // The second press comes two frames (1/30 s) after the first, which must fall within
    // io.MouseDoubleClickTime to count as a double click.
    Click(pos);
    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
}

void UiHarness::Drag(ImVec2 from, ImVec2 to, int steps, int button)
{
    ImGuiIO& io = ImGui::GetIO();
    MoveMouse(from);
    io.MouseDown[button] = true;
    Frame();
    // Fewer than one step is treated as one, so the loop always ends at to and never divides by
    // zero. With 4 steps from x=0 to 100, the mouse visits 25, 50, 75 and 100.
    steps = steps < 1 ? 1 : steps;
    for (int i = 1; i <= steps; ++i) {
        float t = float(i) / float(steps);
        io.MousePos = ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
        Frame();
    }
    io.MouseDown[button] = false;
    Frame();
}

void UiHarness::Wheel(ImVec2 pos, float lines)
{
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    // The wheel is a per-frame delta, so it is reset after one frame; left set, it would scroll
    // again on every later frame.
    io.MouseWheel = lines;
    Frame();
    io.MouseWheel = 0.0f;
}

bool UiHarness::ItemCentre(const std::string& probeId, ImVec2& centre) const
{
    const ProbeItem* item = FindProbeItem(probeId);
    if (!item)
        return false;
    // Example: min (10,20) and max (30,40) give a centre of (20,30).
    centre = ImVec2((item->min.x + item->max.x) * 0.5f, (item->min.y + item->max.y) * 0.5f);
    return true;
}

bool UiHarness::HoverItem(const std::string& probeId)
{
    ImVec2 centre;
    if (!ItemCentre(probeId, centre))
        return false;
    MoveMouse(centre);
    // A second frame so that hover timers and tooltips have started.
    Frame();
    // Reports whether the item was still drawn in the frame after the move.
    return FindProbeItem(probeId) != nullptr;
}

bool UiHarness::ClickItem(const std::string& probeId, int button)
{
    ImVec2 centre;
    if (!ItemCentre(probeId, centre))
        return false;
    Click(centre, button);
    // True once the click was sent, whatever the item did with it.
    return true;
}

void UiHarness::HoldMods(UiMods mods)
{
    ImGuiIO& io = ImGui::GetIO();
    // Modifiers are plain state and stay held across frames until the next HoldMods.
    io.KeyCtrl = mods.ctrl;
    io.KeyShift = mods.shift;
    io.KeyAlt = mods.alt;
    io.KeySuper = mods.super;
}

void UiHarness::PressKey(int scancode, UiMods mods)
{
    ImGuiIO& io = ImGui::GetIO();
    HoldMods(mods);
    io.KeysDown[scancode] = true;
    Frame();
    io.KeysDown[scancode] = false;
    Frame();
    // Releases the modifiers so they do not carry into later input.
    HoldMods({});
}

void UiHarness::PressNamedKey(ImGuiKey key, UiMods mods)
{
    // Uses the same key map the constructor filled, so a named key reaches the scancode listed
    // there.
    PressKey(ImGui::GetIO().KeyMap[key], mods);
}

void UiHarness::TypeText(const char* utf8)
{
    // Characters are queued until the next NewFrame; one frame delivers them to the focused text
    // field.
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
    Frame();
}

std::string UiHarness::TooltipOf(const std::string& probeId) const
{
    const ProbeItem* item = FindProbeItem(probeId);
    // Empty both when the item was not drawn and when it had no tooltip.
    return item ? item->tooltip : std::string();
}

bool UiHarness::WindowExists(const char* name)
{
    ImVec2 min;
    ImVec2 max;
    // Only whether FindWindowRect found the window; the rectangle is discarded.
    return FindWindowRect(name, min, max);
}
