#pragma once
// The temporary home every test program runs in (program_home.cpp): its data
// folder is the program's, shared by its tests, not a test's own.
#include <cstdlib>
#include <string>
#include <string_view>

// Names the folder; a death test's child, started with it set, keeps it.
inline constexpr const char* kProgramHomeVariable = "TARNWICK_TEST_PROGRAM_HOME";

inline bool IsProgramDataHome(std::string_view folder)
{
    const char* home = std::getenv(kProgramHomeVariable);
    return home && *home && folder == std::string(home) + "/data";
}
