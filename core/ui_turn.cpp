#include "core/ui_turn.h"

#include <chrono>

#include "core/futex_wait.h"

namespace {

// A lock on one word, so that the holder's crash can be told to a waiter from
// a signal handler: 0 free, 1 held, 2 held with someone waiting, 3 held by a
// thread that crashed and never lets go.
constexpr uint32_t kFree = 0, kHeld = 1, kContended = 2, kHolderCrashed = 3;
std::atomic<uint32_t> Turn{kFree};
std::atomic<bool> HolderCrashed{false};
thread_local bool Holding = false;

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for the turn until `deadlineNs` (steady clock; < 0 for good). False
// when the time ran out or the holder crashed.
bool Take(int64_t deadlineNs)
{
    uint32_t seen = kFree;
    if (Turn.compare_exchange_strong(seen, kHeld, std::memory_order_acquire))
        return true;
    for (;;) {
        // The crash is told after the flag is set: a waiter that saw the word
        // before it sees the flag now, one that waits finds the word changed.
        if (Turn.exchange(kContended, std::memory_order_acquire) == kFree)
            return true;
        if (deadlineNs < 0) {
            FutexWait(Turn, kContended);
            continue;
        }
        if (HolderCrashed.load())
            return false;
        const int64_t left = deadlineNs - SteadyNs();
        if (left <= 0)
            return false;
        FutexWaitFor(Turn, kContended, left);
    }
}

} // namespace

void TakeUiTurn()
{
    if (Holding)
        return;
    Take(-1);
    Holding = true;
}

bool TakeUiTurnWithin(int milliseconds)
{
    if (Holding)
        return true;
    if (!Take(SteadyNs() + int64_t(milliseconds) * 1'000'000))
        return false;
    Holding = true;
    return true;
}

void LeaveUiTurn()
{
    if (!Holding)
        return;
    Holding = false;
    if (Turn.exchange(kFree, std::memory_order_release) != kHeld)
        FutexWake(Turn, 1);
}

bool HoldingUiTurn()
{
    return Holding;
}

void NoteUiTurnHolderCrashed()
{
    if (!Holding)
        return;
    HolderCrashed.store(true);
    Turn.store(kHolderCrashed);
    FutexWake(Turn);
}

bool UiTurnHolderCrashed()
{
    return HolderCrashed.load();
}

UiTurnPause::UiTurnPause() : held(Holding)
{
    LeaveUiTurn();
}

UiTurnPause::~UiTurnPause()
{
    if (held)
        TakeUiTurn();
}
