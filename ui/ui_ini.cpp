#include "ui/ui_ini.h"

#include <optional>
#include <string>

#include <imgui.h>

#include <fmt/format.h>

#include "core/data_file.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/state_file_save.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"

namespace {

// The layout the last save could not write, and where: tried again at every
// look of the state files until it is, and what a new GUI context starts
// from, since the file holds an older one.
struct Unwritten {
    std::filesystem::path path;
    std::string layout;
};
std::optional<Unwritten> UnwrittenLayout;

bool WriteUnwrittenLayout()
{
    if (!SaveStateFile(UnwrittenLayout->path, UnwrittenLayout->layout, "the window layout"))
        return false;
    UnwrittenLayout.reset();
    return true;
}

} // namespace

std::filesystem::path UiIniFilePath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    return dir.empty() ? dir : dir / "ui.ini";
}

void LoadUiIniFile()
{
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // Written 2 s after a change, as the other state files are, so a crash loses little.
    io.IniSavingRate = 2.0f;
    // Which windows the user placed by hand is kept in the same file.
    RegisterHomeLayoutSettings();
    std::filesystem::path path = UiIniFilePath();
    DataFile file;
    if (UnwrittenLayout && UnwrittenLayout->path == path) {
        file.status = DataFileStatus::Read;
        file.bytes = UnwrittenLayout->layout;
    } else {
        file = ReadDataFile(path, FileLimits::UiIni);
    }
    if (file.status == DataFileStatus::Unreadable) {
        NoteUnreadableFile(path);
        LogWarning(fmt::format("Could not read the window layout file {}: {}. The windows start where they are by "
                               "default.",
                               path.string(), file.problem));
        return;
    }
    // The library reads past the end of an empty buffer: give it nothing. It
    // takes settings only before its first frame.
    if (file.status == DataFileStatus::Read && !file.bytes.empty() && ImGui::GetFrameCount() == 0)
        ImGui::LoadIniSettingsFromMemory(file.bytes.data(), file.bytes.size());
}

void SaveUiIniFileIfWanted()
{
    if (ImGui::GetIO().WantSaveIniSettings)
        SaveUiIniFile();
}

bool SaveUiIniFile()
{
    ImGui::GetIO().WantSaveIniSettings = false;
    std::filesystem::path path = UiIniFilePath();
    if (path.empty())
        return false;
    size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    UnwrittenLayout = Unwritten{std::move(path), std::string(text, size)};
    return WriteUnwrittenLayout();
}

bool SaveUnwrittenUiLayout()
{
    return UnwrittenLayout && WriteUnwrittenLayout();
}
