#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/log.h"
#include "core/platform/platform.h"
#include "support/saved_process_state.h"

// A fresh temporary home for a test: XDG_DATA_HOME, XDG_CONFIG_HOME and HOME
// point into it, so no test ever touches a real user's files. What the test
// read from it or changed besides (the environment, the settings, the texts)
// is put back when it ends, so that the next test never sees a home that is
// gone, nor the records logged about it.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        root = made;
        setenv("HOME", (root / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        std::filesystem::create_directories(root / "home");
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        // Records nobody wrote name files of this home: they go with it.
        while (LogQueue().TryPop()) {
        }
        Tarnwick::Platform::TakeRecordedErrorBoxes();
        found.Restore();
    }

    // The program's data directory inside the temporary home.
    std::filesystem::path DataDir() const { return root / "data" / "Tarnwick"; }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path root;

private:
    SavedProcessState found; // made before SetUp
};
