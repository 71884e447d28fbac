#pragma once
// A benchmark never touches a real user's files: HOME and the XDG data and
// config folders point into a fresh temporary folder for the whole run.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

struct PrivateHome {
    std::string path; // empty when no folder could be made (the real one stays)
    explicit PrivateHome(const char* prefix)
    {
        std::string folder = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(folder.data()))
            return;
        path = folder;
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    }
    ~PrivateHome()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
};
