#pragma once
// Servers a test starts as children of its own, each ended by the caller
// (kill and waitpid of `pid`).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

// Runs `script` under /bin/sh and returns the first line it writes to
// `outFile` (waiting up to 10 s), with the child's pid in `pid`.
inline std::string SpawnAndReadLine(const std::string& script, const std::filesystem::path& outFile, pid_t& pid)
{
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        pid = -1;
        return {};
    }
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) { // it has exited: no line will come
            pid = -1;
            return {};
        }
        std::ifstream in(outFile);
        std::string line;
        if (std::getline(in, line) && !line.empty() && in.good())
            return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// A private X server: "Xvfb -displayfd", whose display number is returned
// (empty when it did not start); its display file is kept in `dir`. Without
// -noreset it would reset whenever its last client left, turning away a
// window that connects just then (as tests/smoke/xvfb.sh says).
inline std::string StartXvfb(const std::filesystem::path& dir, int width, int height, pid_t& pid)
{
    return SpawnAndReadLine("exec Xvfb -displayfd 1 -noreset -nolisten tcp -screen 0 " + std::to_string(width) + "x" +
                                std::to_string(height) + "x24 >'" + (dir / "display").string() + "' 2>/dev/null",
                            dir / "display", pid);
}
