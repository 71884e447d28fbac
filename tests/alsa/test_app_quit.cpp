// The user's quit of the whole program, from the main loop through to the
// process's exit, as the program's own main runs it: its last line is the
// quit's, and what runs after that line (SDL's end, the exit handlers)
// holds nothing up, an update request still under way included.
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/program.h"
#include "app/update_check.h"
#include "support/local_https_server.h"
#include "support/program_home.h"

namespace {

namespace fs = std::filesystem;

enum class Exit {
    Plain,      // the update check off
    Request,    // its request in the hands of a server that never answers
    HungHandler // an exit handler that never returns
};

// In the death test's child: a data folder of its own in the test program's
// home (removed with it), the program started as its main does, and Quit
// asked for as Ctrl+Q does once the window has drawn its first frames or,
// with the check on, as soon as the server has its request.
void QuitTheProgram(Exit how)
{
    alarm(120); // a program that never quits fails the test, not the run
    const std::string data = std::string(std::getenv(kProgramHomeVariable)) + "/quit-" + std::to_string(getpid());
    fs::create_directories(data + "/Tarnwick");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    const std::string drawn = data + "/first-frames.png";
    setenv("TARNWICK_SCREENSHOT", drawn.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const bool check = how == Exit::Request;
    std::ofstream(data + "/Tarnwick/settings.json")
        << R"({"settings": {"hideWelcomeOnStartup": true, "checkForUpdatesOnStartup": )" << (check ? "true" : "false")
        << "}}";
    // Started here, it goes with this child.
    static LocalHttpsServer silent;
    if (check) {
        silent.Start(data, false);
        if (!silent.skipReason.empty()) {
            std::fprintf(stderr, "SKIPPED: %s\n", silent.skipReason.c_str());
            std::_Exit(3);
        }
        GetUpdateCheckEndpoint() = {silent.Url("tarnwick/version_linux.json"), silent.CaFile()};
    }
    if (how == Exit::HungHandler)
        std::atexit([] {
            for (;;)
                pause();
        });
    std::thread([=] {
        // The check starts with the first frame: the loop runs by then.
        while (check ? silent.Log().find("GET /tarnwick/version_linux.json") == std::string::npos : !fs::exists(drawn))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::fprintf(stderr, "Quit asked for.\n");
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }).detach();
    std::exit(RunProgram());
}

const std::string kQuitLine = "\\[INFO\\] Quit with every note released; saved [a-z., -]*\\.\n";

} // namespace

// With the update check off, or its request held by a server that never
// answers: the quit's line last, and 0. An exit handler that hangs is named
// by the teardown's own line, past the quit's.
TEST(AppQuit, ItsLineIsTheLastAndNothingAfterItHoldsTheExit)
{
    if (!fs::exists("/dev/snd/seq"))
        GTEST_SKIP() << "SKIPPED: needs the ALSA sequencer (scripts/test-alsa runs it in the VM)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(QuitTheProgram(Exit::Plain), ::testing::ExitedWithCode(0), kQuitLine + "$");
    EXPECT_EXIT(QuitTheProgram(Exit::Request), ::testing::ExitedWithCode(0), kQuitLine + "$");
    EXPECT_EXIT(QuitTheProgram(Exit::HungHandler), ::testing::ExitedWithCode(1),
                kQuitLine +
                    "[0-9 :-]+ \\[ERROR\\] The quit's teardown did not finish within [0-9]+ ms of its last line, "
                    "waiting on the exit handlers; saved [a-z., -]*; the notes had been released\\. The program ends "
                    "here\\.\n$");
}
