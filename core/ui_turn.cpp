#include "core/ui_turn.h"

#include <mutex>

namespace {

std::mutex Turn;
thread_local bool Holding = false;

} // namespace

void TakeUiTurn()
{
    if (Holding)
        return;
    Turn.lock();
    Holding = true;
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
