// The pointer taken from SDL's mouse events: what Dear ImGui sees frame by
// frame when the events of a drag, a quick click or a double click arrive
// between two (slow) frames.
#include <SDL.h>
#include <imgui.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ui/knob.h"
#include "ui/pointer_events.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

SDL_Event Motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event Button(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// A window-leave event. RunBatches shows the pointer is hidden except while a button is held.
SDL_Event Leave()
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_LEAVE;
    return e;
}

// What Dear ImGui saw of the left button and the pointer in one frame.
struct Seen {
    float x = 0;
    float y = 0;
    bool down = false;
    int clicks = 0; // Dear ImGui's click count on this frame's press
    bool operator==(const Seen&) const = default;
};

// Used only in failure messages. The click count is printed only when it is nonzero.
std::string Describe(const std::vector<Seen>& frames)
{
    std::string text;
    for (const Seen& s : frames)
        text += "(" + std::to_string(int(s.x)) + "," + std::to_string(int(s.y)) + (s.down ? " down" : " up") +
                (s.clicks ? " clicks " + std::to_string(s.clicks) : "") + ") ";
    return text;
}

// Feeds each batch of events before a frame of deltaTime seconds, then draws
// frames until nothing is queued, and returns what every frame saw.
std::vector<Seen> RunBatches(UiHarness& ui, const std::vector<std::vector<SDL_Event>>& batches, float deltaTime)
{
    std::vector<Seen> frames;
    // Records the io state on each drawn frame. GetMouseClickedCount(0) is nonzero only on a press
    // frame.
    ui.draw = [&] {
        ImGuiIO& io = ImGui::GetIO();
        frames.push_back({io.MousePos.x, io.MousePos.y, io.MouseDown[0], ImGui::GetMouseClickedCount(0)});
    };
    // DeltaTime decides whether two clicks in separate batches fall within Dear ImGui's
    // double-click time. At 0.8 s per frame they never do, and at 1/60 s they do.
    ImGui::GetIO().DeltaTime = deltaTime;
    for (const std::vector<SDL_Event>& batch : batches) {
        for (const SDL_Event& e : batch)
            TakePointerEvent(e);
        ApplyPointerEvents();
        ui.Step();
    }
    // Drains what is left in the queue, one change per frame. The guard stops a queue that never
    // empties from hanging the test.
    for (int guard = 0; PointerEventsPending() && guard < 100; ++guard) {
        ApplyPointerEvents();
        ui.Step();
    }
    // Restores the 60 Hz step that other tests assume.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    return frames;
}

} // namespace

TEST(PointerEvents, EachFrameSeesOneButtonChangeAndThePositionItCameWith)
{
    // A 0.8 s step is longer than Dear ImGui's double-click time, so only clicks inside one batch
    // can pair up.
    const float kSlow = 0.8f; // a frame of the emulated machine
    const float kFast = 1.0f / 60.0f;
    struct Case {
        const char* what;
        std::vector<std::vector<SDL_Event>> batches;
        float deltaTime;
        std::vector<Seen> expected;
    };
    const std::vector<Case> cases = {
        {"a press and the moves after it in one batch: the drag starts at the press",
         {{Motion(100, 100), Button(true, 100, 100), Motion(100, 90), Motion(100, 70)}, {}, {Motion(100, 55)}},
         kSlow,
         {{100, 100, true, 1}, {100, 70, true, 0}, {100, 55, true, 0}}},
        {"a held button stays down over frames without events",
         {{Button(true, 10, 20)}, {}, {}, {Button(false, 10, 20)}},
         kSlow,
         {{10, 20, true, 1}, {10, 20, true, 0}, {10, 20, true, 0}, {10, 20, false, 0}}},
        {"moves and the release in one batch: the last moves are seen held",
         {{Button(true, 5, 5)}, {Motion(5, 20), Motion(5, 30), Button(false, 5, 30)}},
         kSlow,
         {{5, 5, true, 1}, {5, 30, true, 0}, {5, 30, false, 0}}},
        {"a click inside one batch is down for one frame",
         {{Button(true, 5, 5), Button(false, 5, 5)}},
         kSlow,
         {{5, 5, true, 1}, {5, 5, false, 0}}},
        {"two clicks inside one batch of slow frames are a double click",
         {{Button(true, 5, 5), Button(false, 5, 5), Button(true, 5, 5), Button(false, 5, 5)}},
         kSlow,
         {{5, 5, true, 1}, {5, 5, false, 0}, {5, 5, true, 2}, {5, 5, false, 0}}},
        {"two clicks in batches of slow frames are two clicks",
         {{Button(true, 5, 5), Button(false, 5, 5)}, {Button(true, 5, 5), Button(false, 5, 5)}},
         kSlow,
         {{5, 5, true, 1}, {5, 5, false, 0}, {5, 5, true, 1}, {5, 5, false, 0}}},
        {"two clicks in batches of fast frames stay Dear ImGui's double click",
         {{Button(true, 5, 5), Button(false, 5, 5)}, {Button(true, 5, 5), Button(false, 5, 5)}},
         kFast,
         {{5, 5, true, 1}, {5, 5, false, 0}, {5, 5, true, 2}, {5, 5, false, 0}}},
        {"a release and a new press in one batch are both seen",
         {{Button(true, 5, 5)}, {Button(false, 5, 5), Button(true, 9, 5)}},
         kSlow,
         {{5, 5, true, 1}, {5, 5, false, 0}, {9, 5, true, 1}}},
        {"leaving the window hides the pointer, but not during a drag",
         {{Motion(40, 40), Leave()}, {Button(true, 40, 40), Motion(40, -30), Leave()}, {}, {Motion(40, -50)}},
         kSlow,
         {{-FLT_MAX, -FLT_MAX, false, 0}, {40, 40, true, 1}, {40, -30, true, 0}, {40, -50, true, 0}}},
    };
    // A new harness and a pointer reset for each case keep queued events and click history from
    // carrying over.
    for (const Case& c : cases) {
        UiHarness ui;
        ResetPointerEvents();
        std::vector<Seen> seen = RunBatches(ui, c.batches, c.deltaTime);
        EXPECT_EQ(seen, c.expected) << c.what << "\n  seen: " << Describe(seen);
    }
}

TEST(PointerEvents, OtherButtonsAndAnOverfullQueue)
{
    UiHarness ui;
    ResetPointerEvents();
    // Right and middle buttons map to Dear ImGui's 1 and 2; extra ones are ignored.
    TakePointerEvent(Button(true, 1, 1, SDL_BUTTON_RIGHT));
    TakePointerEvent(Button(true, 1, 1, SDL_BUTTON_X1));
    ApplyPointerEvents();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[1]);
    TakePointerEvent(Button(true, 1, 1, SDL_BUTTON_MIDDLE));
    ApplyPointerEvents();
    EXPECT_TRUE(ImGui::GetIO().MouseDown[2]);
    EXPECT_FALSE(PointerEventsPending());

    // A window that draws no frames keeps a bounded queue whose end state is right.
    for (int i = 0; i < 1000; ++i) {
        TakePointerEvent(Button(true, i, 0));
        TakePointerEvent(Motion(i, 1));
        TakePointerEvent(Button(false, i, 2));
    }
    int frames = 0;
    while (PointerEventsPending()) {
        ApplyPointerEvents();
        ++frames;
    }
    EXPECT_LE(frames, 2 * 64) << "64 changes kept, a release after a move takes two frames";
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 999.0f);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 2.0f);
    ResetPointerEvents();
}

TEST(PointerEvents, KnobFollowsASlowDragAndOpensItsEntryOnADoubleClickInOneFrame)
{
    UiHarness ui;
    ResetPointerEvents();
    int transpose = 0;
    ui.draw = InTestWindow([&] {
        ImGui::SetCursorScreenPos(ImVec2(300, 400));
        KnobInt("Transpose##transpose", &transpose, -24, 24, "%+d st", KnobSize_Medium, 0);
    });
    ui.Step();
    const ProbeItem* face = FindProbeItem("Transpose##transpose/face");
    ASSERT_NE(face, nullptr);
    const ImVec2 c = Centre(face->min, face->max);
    const int x = int(c.x);
    const int y = int(c.y);
    auto frame = [&](std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events)
            TakePointerEvent(e);
        ApplyPointerEvents();
        ui.Step();
    };
    // A slow step, so each batch arrives between two 0.8 s frames.
    ImGui::GetIO().DeltaTime = 0.8f;
    // Upwards 75 px in five moves, frames apart, then the release:
    // 48 steps over 200 px make 18.
    frame({Motion(x, y), Button(true, x, y)});
    for (int i = 1; i <= 4; ++i)
        frame({Motion(x, y - 15 * i)});
    frame({Motion(x, y - 75), Button(false, x, y - 75)});
    frame({});
    EXPECT_EQ(transpose, 18) << "the last move came with the release";

    // A double click whose four events come between two slow frames.
    frame({Motion(x, y), Button(true, x, y), Button(false, x, y), Button(true, x, y), Button(false, x, y)});
    while (PointerEventsPending())
        frame({});
    // One more frame after the queue is empty lets the opened entry be drawn and probed.
    frame({});
    EXPECT_NE(FindProbeItem("##knob_value"), nullptr) << "the value entry opens";
    // The double click opens the entry without changing the value.
    EXPECT_EQ(transpose, 18);
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    // Resets the queue and click history so later tests start clean.
    ResetPointerEvents();
}
