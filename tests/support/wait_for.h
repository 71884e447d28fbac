#pragma once
#include <chrono>
#include <thread>

// Waits (bounded, ten seconds) until pred holds, for what another thread
// does; tests assert on what happened, never on how long it took.
template <typename Pred>
bool WaitFor(Pred pred)
{
    for (int i = 0; i < 2000; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}
