#include "app/program.h"

#include <SDL.h>

#include <cstdio>

#include "app/main_loop.h"
#include "app/platform/session_end.h"
#include "core/app_info.h"
#include "core/log.h"
#include "midi/alsa_input.h"

int RunProgram()
{
    SDL_SetHint(SDL_HINT_APP_NAME, kAppProductName);
    // Closing the window is ours to decide (tray, unsaved routes).
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Keep the desktop's compositor running while our window is up.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SDL would turn SIGINT and SIGTERM into the quit event, which asks about
    // unsaved routes when nobody is there to answer (a logout); SIGHUP would
    // end the program at once. All three end it as a quit does, without the
    // question (app/platform/session_end.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Under a flood of MIDI the input thread would keep the processor from
    // the quit: it stops reading at the signal.
    Tarnwick::Platform::CatchQuitSignals(Midi::StopReadingInputForQuit);
    // It may be another copy's: the start-up says, once it knows whether this
    // copy holds the instance lock.
    HoldBackLogFile();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    return RunApplication();
}
