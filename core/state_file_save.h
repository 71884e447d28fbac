#pragma once
// How a file that keeps the user's state (settings.json, window.json,
// config.json, editor.json, remote-control.json, ui.ini) is saved. A save
// that fails is tried again every half second while the program runs
// (app/state_files.h), so what a failure says must not come with every try:
// one ERROR when the failing starts, saying why, and one INFO when the file
// is written again. A try that fails for a reason already told in the same
// run of failures says nothing; one that fails for a new reason (the link
// mended, its folder still locked) tells that reason once.
#include <filesystem>
#include <string_view>

// Replaces `path` with `bytes`: an unreadable old file is kept as
// "<file>.bak" first, then the file is written atomically (core/file_io.h).
// `what` names the contents for the failure line ("the settings"). False when
// the file was not written; an empty path (no data folder) is not written,
// and nothing is told.
bool SaveStateFile(const std::filesystem::path& path, std::string_view bytes, std::string_view what);

// The file holds what it was to be written with although no save reached it
// (the change was undone while its saves failed): its run of failures ends,
// with the one INFO a write would have given, so that the next failure is
// told again. Nothing when its saves were not failing.
void EndStateFileFailure(const std::filesystem::path& path);

// From the quit's saves on, a failure's line says it is not tried again.
void EndStateFileRetries();
