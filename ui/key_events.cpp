// Keys and typed text from SDL's events, handed to Dear ImGui a few changes a
// frame.
#include "ui/key_events.h"

#include "ui/input_order.h"

#include <imgui.h>

#include <bitset>
#include <cstdint>
#include <deque>
#include <string>

namespace {

constexpr int kKeys = 512; // the size of Dear ImGui's io.KeysDown

struct KeyChange {
    enum Kind : uint8_t { Key, Text } kind = Key;
    int scancode = 0;
    bool down = false;
    uint16_t mods = 0; // SDL's modifier state as the change left it
    std::string text;
    uint64_t number = 0; // NextInputNumber() when it arrived
};

struct KeyState {
    std::deque<KeyChange> queue;
    int lastFrameCount = 0;      // Dear ImGui's, to tell a new context
    std::bitset<kKeys> queuedDown; // the keys as the newest queued change leaves them
    uint16_t mods = 0;           // as last handed on
};

KeyState& State()
{
    static KeyState state;
    return state;
}

// Frames that never come (a window that stopped drawing) must not grow the
// queue: past this the oldest change is applied at once.
constexpr size_t kMaxQueued = 256;

bool IsModifierKey(int scancode)
{
    return scancode >= SDL_SCANCODE_LCTRL && scancode <= SDL_SCANCODE_RGUI;
}

void Apply(KeyState& s, const KeyChange& c)
{
    ImGuiIO& io = ImGui::GetIO();
    if (c.kind == KeyChange::Text) {
        io.AddInputCharactersUTF8(c.text.c_str());
        return;
    }
    io.KeysDown[c.scancode] = c.down;
    s.mods = c.mods;
    io.KeyShift = (c.mods & KMOD_SHIFT) != 0;
    io.KeyCtrl = (c.mods & KMOD_CTRL) != 0;
    io.KeyAlt = (c.mods & KMOD_ALT) != 0;
    io.KeySuper = (c.mods & KMOD_GUI) != 0;
}

void Push(KeyState& s, KeyChange c)
{
    // Text in a row is one change: a text field takes it all in one frame.
    if (c.kind == KeyChange::Text && !s.queue.empty() && s.queue.back().kind == KeyChange::Text) {
        s.queue.back().text += c.text;
        return;
    }
    if (s.queue.size() >= kMaxQueued) {
        Apply(s, s.queue.front());
        s.queue.pop_front();
    }
    s.queue.push_back(std::move(c));
}

} // namespace

bool TakeKeyEvent(const SDL_Event& event)
{
    KeyState& s = State();
    KeyChange c;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        c.scancode = event.key.keysym.scancode;
        c.down = event.type == SDL_KEYDOWN;
        c.mods = event.key.keysym.mod;
        if (c.scancode < 0 || c.scancode >= kKeys)
            return true;
        // A repeat, or a release of a key never seen down: nothing changes.
        if (s.queuedDown[c.scancode] == c.down)
            return true;
        s.queuedDown[c.scancode] = c.down;
        break;
    case SDL_TEXTINPUT:
        c.kind = KeyChange::Text;
        c.text = event.text.text;
        break;
    default:
        return false;
    }
    c.number = NextInputNumber();
    Push(s, std::move(c));
    return true;
}

void ApplyKeyEvents()
{
    KeyState& s = State();
    // The window was hidden and its context made anew: Dear ImGui starts
    // with no key held, and so does this.
    if (ImGui::GetFrameCount() < s.lastFrameCount)
        s = KeyState{};
    s.lastFrameCount = ImGui::GetFrameCount();
    std::bitset<kKeys> changed;
    bool pressed = false; // a key other than a modifier went down this frame
    bool typed = false;   // text was handed on this frame
    while (!s.queue.empty()) {
        const KeyChange& c = s.queue.front();
        // Keys wait for a click that came before them.
        if (c.number > OldestQueuedPointerButton())
            break;
        if (c.kind == KeyChange::Text) {
            if (pressed)
                break;
            typed = true;
        } else {
            if (changed[c.scancode])
                break;
            // After a press: no second press (a text field acts on one key a
            // frame). After a press or text: no change of the modifiers they
            // came with (a text field takes no text while Ctrl is held).
            if (pressed && c.down && !IsModifierKey(c.scancode))
                break;
            if ((pressed || typed) && c.mods != s.mods)
                break;
            changed[c.scancode] = true;
            pressed = pressed || (c.down && !IsModifierKey(c.scancode));
        }
        Apply(s, c);
        s.queue.pop_front();
    }
}

bool KeyEventsPending()
{
    return !State().queue.empty();
}

uint64_t OldestQueuedKeyChange()
{
    return State().queue.empty() ? kNoInputQueued : State().queue.front().number;
}

void ResetKeyEvents()
{
    State() = KeyState{};
}
