// No test program touches the files of the person who runs it: before the
// first test, HOME and the XDG data and config folders point into a
// temporary folder of the program's own, removed when it ends. A test that
// forgets its TempHome, or a death test's child that opens application.log
// before anything else, then writes there and not into the real data folder.
// A death test's child, started again with this environment, keeps its
// parent's folder and leaves it to the parent to remove.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/program_home.h"

namespace {

struct ProgramHome {
    std::string made;
    pid_t owner = getpid();

    ProgramHome()
    {
        if (const char* inherited = std::getenv(kProgramHomeVariable); inherited && *inherited)
            return;
        std::string folder = (std::filesystem::temp_directory_path() / "tarnwick-tests-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            std::perror("A test program could not make its home folder");
            std::_Exit(1);
        }
        made = folder;
        setenv(kProgramHomeVariable, made.c_str(), 1);
        setenv("HOME", (made + "/home").c_str(), 1);
        setenv("XDG_DATA_HOME", (made + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (made + "/config").c_str(), 1);
        std::error_code ec;
        std::filesystem::create_directories(made + "/home", ec);
    }
    ~ProgramHome()
    {
        // Not in a forked child that leaves through exit().
        if (made.empty() || getpid() != owner)
            return;
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    }
};

const ProgramHome Home;

} // namespace
