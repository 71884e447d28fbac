// Keys and text taken from SDL's events: what a text field and the Ctrl
// chords get when whole taps, and typing mixed with editing keys, arrive
// between two frames (xdotool, a slow machine, a window drawing on demand).
#include <SDL.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/imgui_compat.h"
#include "ui/key_events.h"
#include "ui/pointer_events.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

SDL_Event Key(bool down, SDL_Scancode scancode, uint16_t mods = KMOD_NONE)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mods;
    return e;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

// A key tapped as SDL reports it: down and up, with the modifiers held.
std::vector<SDL_Event> Tap(SDL_Scancode scancode, uint16_t mods = KMOD_NONE)
{
    return {Key(true, scancode, mods), Key(false, scancode, mods)};
}

// A character typed on a plain key: down, its text, up.
std::vector<SDL_Event> Typed(SDL_Scancode scancode, const char* utf8)
{
    return {Key(true, scancode), Text(utf8), Key(false, scancode)};
}

// Ctrl held around a tap: Ctrl down, the key, Ctrl up.
std::vector<SDL_Event> Chord(SDL_Scancode scancode)
{
    return {Key(true, SDL_SCANCODE_LCTRL, KMOD_LCTRL), Key(true, scancode, KMOD_LCTRL),
            Key(false, scancode, KMOD_LCTRL), Key(false, SDL_SCANCODE_LCTRL)};
}

std::vector<SDL_Event> Join(std::initializer_list<std::vector<SDL_Event>> parts)
{
    std::vector<SDL_Event> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A text field with the keyboard, every event of `batch` arriving before one
// frame, then frames until nothing is queued.
struct Field {
    UiHarness ui;
    char buffer[64] = "";
    bool focus = true;
    int enters = 0;
    std::string chords; // Ctrl chords of the shortcut keys seen, in order

    Field()
    {
        ResetKeyEvents();
        ui.draw = InTestWindow([this] {
            if (focus)
                ImGui::SetKeyboardFocusHere();
            focus = false;
            if (ImGui::InputText("##field", buffer, sizeof buffer, ImGuiInputTextFlags_EnterReturnsTrue))
                ++enters;
            for (char key : {'1', '2', 'Q'})
                if (CtrlChordPressed(key))
                    chords += key;
        });
        ui.Step(2);
    }

    void Feed(const std::vector<SDL_Event>& batch)
    {
        for (const SDL_Event& e : batch)
            EXPECT_TRUE(TakeKeyEvent(e));
        for (int guard = 0; guard < 200; ++guard) {
            ApplyKeyEvents();
            ui.Step();
            if (!KeyEventsPending())
                break;
        }
        EXPECT_FALSE(KeyEventsPending());
        ApplyKeyEvents();
        ui.Step();
    }
};

} // namespace

TEST(KeyEvents, TapsAndTypingBetweenTwoFramesAllReachTheField)
{
    struct Case {
        const char* what;
        std::vector<SDL_Event> batch;
        const char* text;
        int enters;
        const char* chords;
    };
    const std::vector<Case> cases = {
        {"letters typed and a Backspace tapped between them",
         Join({Typed(SDL_SCANCODE_A, "a"), Typed(SDL_SCANCODE_B, "b"), Tap(SDL_SCANCODE_BACKSPACE),
               Typed(SDL_SCANCODE_C, "c")}),
         "ac", 0, ""},
        {"two Backspaces in a row each delete",
         Join({Typed(SDL_SCANCODE_A, "a"), Typed(SDL_SCANCODE_B, "b"), Typed(SDL_SCANCODE_C, "c"),
               Tap(SDL_SCANCODE_BACKSPACE), Tap(SDL_SCANCODE_BACKSPACE)}),
         "a", 0, ""},
        {"Ctrl+A tapped selects all, and what is typed next replaces it",
         Join({Typed(SDL_SCANCODE_A, "a"), Typed(SDL_SCANCODE_B, "b"), Chord(SDL_SCANCODE_A),
               Typed(SDL_SCANCODE_X, "x")}),
         "x", 0, ""},
        {"a tapped Enter is seen once",
         Join({Typed(SDL_SCANCODE_G, "g"), Tap(SDL_SCANCODE_RETURN)}), "g", 1, ""},
        {"Ctrl chords tapped between letters are seen, in order, and type nothing",
         Join({Typed(SDL_SCANCODE_G, "G"), Chord(SDL_SCANCODE_1), Typed(SDL_SCANCODE_I, "i"), Chord(SDL_SCANCODE_2),
               Typed(SDL_SCANCODE_G, "g"), Chord(SDL_SCANCODE_Q)}),
         "Gig", 0, "12Q"},
        {"the field's own undo and redo", Join({Typed(SDL_SCANCODE_A, "a"), Typed(SDL_SCANCODE_B, "b"),
                                                Chord(SDL_SCANCODE_Z), Typed(SDL_SCANCODE_C, "c"),
                                                Chord(SDL_SCANCODE_Z), Chord(SDL_SCANCODE_Y)}),
         "ac", 0, ""},
        {"text of any script, and text that came without key events",
         Join({{Text("ギ"), Text("ター")}, Typed(SDL_SCANCODE_A, "é"), {Text("日本")}}), "ギターé日本", 0, ""},
        {"SDL's repeats of a held key add nothing: Dear ImGui repeats it",
         Join({Typed(SDL_SCANCODE_A, "a"), Typed(SDL_SCANCODE_B, "b"), {Key(true, SDL_SCANCODE_BACKSPACE)},
               {Key(true, SDL_SCANCODE_BACKSPACE), Key(true, SDL_SCANCODE_BACKSPACE)},
               {Key(false, SDL_SCANCODE_BACKSPACE)}}),
         "a", 0, ""},
    };
    for (const Case& c : cases) {
        Field field;
        field.Feed(c.batch);
        EXPECT_STREQ(field.buffer, c.text) << c.what;
        EXPECT_EQ(field.enters, c.enters) << c.what;
        EXPECT_EQ(field.chords, c.chords) << c.what;
    }
}

TEST(KeyEvents, OnlyKeyAndTextEventsAreTakenAndAHeldKeyStaysDown)
{
    Field field;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    EXPECT_FALSE(TakeKeyEvent(wheel)) << "the backend keeps the wheel";
    // Held over frames without events, the key is down in each of them.
    EXPECT_TRUE(TakeKeyEvent(Key(true, SDL_SCANCODE_LEFT)));
    for (int frame = 0; frame < 3; ++frame) {
        ApplyKeyEvents();
        field.ui.Step();
        EXPECT_TRUE(ImGui::GetIO().KeysDown[SDL_SCANCODE_LEFT]) << frame;
    }
    EXPECT_TRUE(TakeKeyEvent(Key(false, SDL_SCANCODE_LEFT)));
    ApplyKeyEvents();
    field.ui.Step();
    EXPECT_FALSE(ImGui::GetIO().KeysDown[SDL_SCANCODE_LEFT]);
    EXPECT_FALSE(KeyEventsPending());
}

// Typed and then clicked (or clicked and then typed) between two slow frames:
// the queues of the pointer and the keys keep the order, so Save sees the
// whole name and a click that moves the focus takes the keys after it.
TEST(KeyEvents, KeysAndClicksKeepTheirOrder)
{
    UiHarness ui;
    ResetKeyEvents();
    ResetPointerEvents();
    char name[32] = "";
    std::string savedName;
    ImVec2 save;
    bool focus = true;
    ui.draw = InTestWindow([&] {
        if (focus)
            ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("##name", name, sizeof name);
        if (ImGui::Button("Save"))
            savedName = name;
        save = ImGui::GetItemRectMin();
    });
    ui.Step(2);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = int(save.x) + 5;
    move.motion.y = int(save.y) + 5;
    TakePointerEvent(move);
    for (const SDL_Event& e : Join({Typed(SDL_SCANCODE_G, "G"), Typed(SDL_SCANCODE_I, "i"), Typed(SDL_SCANCODE_G, "g"),
                                    Typed(SDL_SCANCODE_X, "x"), Tap(SDL_SCANCODE_BACKSPACE)}))
        TakeKeyEvent(e);
    for (bool down : {true, false}) {
        SDL_Event button{};
        button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        button.button.button = SDL_BUTTON_LEFT;
        button.button.x = move.motion.x;
        button.button.y = move.motion.y;
        TakePointerEvent(button);
    }
    for (int frame = 0; frame < 100 && (KeyEventsPending() || PointerEventsPending()); ++frame) {
        ApplyPointerEvents();
        ApplyKeyEvents();
        ui.Step();
    }
    EXPECT_EQ(savedName, "Gig") << "Save clicked after the whole name";
    ResetPointerEvents();
}
