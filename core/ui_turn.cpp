#include "core/ui_turn.h"

#include <chrono>
#include <mutex>

namespace {

std::timed_mutex Turn;
thread_local bool Holding = false;

} // namespace

void TakeUiTurn()
{
    if (Holding)
        return;
    Turn.lock();
    Holding = true;
}

bool TakeUiTurnWithin(int milliseconds)
{
    if (Holding)
        return true;
    if (!Turn.try_lock_for(std::chrono::milliseconds(milliseconds)))
        return false;
    Holding = true;
    return true;
}

void LeaveUiTurn()
{
    if (!Holding)
        return;
    Holding = false;
    Turn.unlock();
}

bool HoldingUiTurn()
{
    return Holding;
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
