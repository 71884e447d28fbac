// The pointer from SDL's mouse events, handed to Dear ImGui one change a frame.
#include "ui/pointer_events.h"

#include "ui/input_order.h"

#include <imgui.h>

#include <cfloat>
#include <cstdint>
#include <deque>

namespace {

constexpr int kButtons = 3; // Dear ImGui's left, right, middle

struct PointerChange {
    enum Kind : uint8_t { Move, Press, Release, Leave } kind = Move;
    int button = 0;
    ImVec2 pos;
    uint64_t batch = 0; // the frames drawn before it arrived
    uint64_t number = 0; // NextInputNumber() when it arrived
};

struct PointerState {
    std::deque<PointerChange> queue;
    uint64_t frames = 0;
    int lastFrameCount = 0; // Dear ImGui's, to tell a new context
    ImVec2 pos{-FLT_MAX, -FLT_MAX};
    bool down[kButtons] = {};
    uint64_t lastPressBatch[kButtons] = {};
    bool pressedBefore[kButtons] = {};
    // The buttons as the newest queued change leaves them: a leave while one
    // is held is the capture at work, the drag goes on.
    bool queuedDown[kButtons] = {};
};

PointerState& State()
{
    static PointerState state;
    return state;
}

int ImGuiButton(uint8_t sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
    }
}

// Frames that never come (a window that stopped drawing) must not grow the
// queue: past this the oldest change is applied at once.
constexpr size_t kMaxQueued = 64;

// Applies one change to the state; true when it was a press that came in
// the same batch as the button's previous press.
bool Apply(PointerState& s, const PointerChange& c)
{
    if (c.kind == PointerChange::Leave) {
        s.pos = ImVec2(-FLT_MAX, -FLT_MAX);
        return false;
    }
    s.pos = c.pos;
    if (c.kind == PointerChange::Move)
        return false;
    s.down[c.button] = c.kind == PointerChange::Press;
    if (c.kind != PointerChange::Press)
        return false;
    bool sameBatch = s.pressedBefore[c.button] && s.lastPressBatch[c.button] == c.batch;
    s.lastPressBatch[c.button] = c.batch;
    s.pressedBefore[c.button] = true;
    return sameBatch;
}

void Push(PointerState& s, const PointerChange& c)
{
    // Moves in a row: only the last position matters.
    if (c.kind == PointerChange::Move && !s.queue.empty() && s.queue.back().kind == PointerChange::Move) {
        s.queue.back() = c;
        return;
    }
    if (s.queue.size() >= kMaxQueued) {
        Apply(s, s.queue.front());
        s.queue.pop_front();
    }
    s.queue.push_back(c);
}

} // namespace

void TakePointerEvent(const SDL_Event& event)
{
    PointerState& s = State();
    PointerChange c;
    c.batch = s.frames;
    c.number = NextInputNumber();
    switch (event.type) {
    case SDL_MOUSEMOTION:
        c.kind = PointerChange::Move;
        c.pos = ImVec2(float(event.motion.x), float(event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        c.button = ImGuiButton(event.button.button);
        if (c.button < 0)
            return;
        c.kind = event.type == SDL_MOUSEBUTTONDOWN ? PointerChange::Press : PointerChange::Release;
        c.pos = ImVec2(float(event.button.x), float(event.button.y));
        s.queuedDown[c.button] = c.kind == PointerChange::Press;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event != SDL_WINDOWEVENT_LEAVE)
            return;
        for (bool held : s.queuedDown)
            if (held)
                return;
        c.kind = PointerChange::Leave;
        break;
    default:
        return;
    }
    Push(s, c);
}

void ApplyPointerEvents()
{
    PointerState& s = State();
    ImGuiIO& io = ImGui::GetIO();
    // The window was hidden and its context made anew: a release may have
    // come while there was none, so start again with no button held.
    if (ImGui::GetFrameCount() < s.lastFrameCount)
        s = PointerState{};
    s.lastFrameCount = ImGui::GetFrameCount();
    bool buttonChanged = false;
    bool moved = false;
    while (!s.queue.empty()) {
        const PointerChange& c = s.queue.front();
        // After a button change this frame, anything more waits: Dear ImGui
        // sees a button's state once a frame, and the press's own position.
        if (buttonChanged)
            break;
        // A button waits for the keys typed before it.
        if (c.kind != PointerChange::Move && c.kind != PointerChange::Leave && c.number > OldestQueuedKeyChange())
            break;
        // A release waits for a frame that shows the last moves held, or a
        // drag would lose them.
        if (c.kind == PointerChange::Release && (moved || c.pos.x != s.pos.x || c.pos.y != s.pos.y)) {
            s.pos = c.pos;
            break;
        }
        buttonChanged = c.kind == PointerChange::Press || c.kind == PointerChange::Release;
        moved = moved || c.kind == PointerChange::Move;
        if (Apply(s, c)) {
            // Dear ImGui takes a press within its double-click time of the
            // last one as a double click, timed by frames: the last click
            // counts as made at the time of the frame about to begin.
            io.MouseClickedTime[c.button] = ImGui::GetTime() + io.DeltaTime;
        }
        s.queue.pop_front();
    }
    ++s.frames;
    io.MousePos = s.pos;
    for (int b = 0; b < kButtons; ++b)
        io.MouseDown[b] = s.down[b];
}

bool PointerEventsPending()
{
    return !State().queue.empty();
}

uint64_t OldestQueuedPointerButton()
{
    for (const PointerChange& c : State().queue)
        if (c.kind == PointerChange::Press || c.kind == PointerChange::Release)
            return c.number;
    return kNoInputQueued;
}


void ResetPointerEvents()
{
    State() = PointerState{};
}
