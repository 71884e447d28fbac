#pragma once
// What a test may change of the whole process and must give back, so that the
// next test in the same process starts where the first one did: the
// environment, the settings and the texts of the interface. Saved when made;
// Restore() (or the end of the scope) puts them back, wherever the test stopped.
#include <cstdlib>
#include <map>
#include <string>

#include "core/localisation.h"
#include "core/settings.h"

extern char** environ;

class SavedEnvironment {
public:
    SavedEnvironment() : vars(Read()) {}
    ~SavedEnvironment() { Restore(); }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

    // Variables set since are removed, changed or removed ones come back.
    void Restore() const
    {
        for (const auto& [name, value] : Read())
            if (!vars.contains(name))
                unsetenv(name.c_str());
        for (const auto& [name, value] : vars) {
            const char* now = std::getenv(name.c_str());
            if (!now || value != now)
                setenv(name.c_str(), value.c_str(), 1);
        }
    }

private:
    static std::map<std::string, std::string> Read()
    {
        std::map<std::string, std::string> read;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const size_t equals = text.find('=');
            if (equals != std::string::npos)
                read.emplace(text.substr(0, equals), text.substr(equals + 1));
        }
        return read;
    }

    std::map<std::string, std::string> vars;
};

class SavedProcessState {
public:
    SavedProcessState() = default;
    ~SavedProcessState() { Restore(); }
    SavedProcessState(const SavedProcessState&) = delete;
    SavedProcessState& operator=(const SavedProcessState&) = delete;

    void Restore() const
    {
        environment.Restore();
        GlobalAppSettings = settings;
        ReplaceTranslations(texts); // and no text formatted meanwhile is handed out again
    }

private:
    SavedEnvironment environment;
    AppSettings settings = GlobalAppSettings;
    TranslationMap texts = CurrentTranslations();
};
