#pragma once
// A private X server for a test: "Xvfb -displayfd", whose display number is
// returned (empty when it did not start). Without -noreset it would reset
// whenever its last client left, turning away a window that connects just
// then (as tests/smoke/xvfb.sh says). The caller ends `pid`.
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

inline std::string StartXvfb(const std::filesystem::path& dir, int width, int height, pid_t& pid)
{
    const std::filesystem::path out = dir / "display";
    const std::string script = "exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 " + std::to_string(width) +
                               "x" + std::to_string(height) + "x24 >'" + out.string() + "' 2>/dev/null";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid = -1;
        return {};
    }
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(out);
        std::string line;
        if (std::getline(in, line) && !line.empty() && in.good())
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}
