#pragma once
// ui.ini: Dear ImGui's window layout, handed to the library through memory
// (it never opens the file itself), read with the data-file caps and saved
// with the atomic writer, so neither an odd file nor a full disk can hurt.
#include <filesystem>

// "ui.ini" in the application data directory; empty when unknown.
std::filesystem::path UiIniFilePath();

// Right after the GUI context is made, before its first frame: turns off the
// library's own file handling and gives it the saved layout (the one not
// written yet, when a save failed). An empty or missing file gives nothing; an
// unreadable one is reported (WARNING).
void LoadUiIniFile();

// Each frame: writes the layout when the library asks for it.
void SaveUiIniFileIfWanted();

// Before the GUI context is destroyed: writes the layout. False when it did
// not reach the disk (told as core/state_file_save.h says; the layout is kept
// to be tried again); false without a message when there is no data
// directory.
bool SaveUiIniFile();

// At every look of the state files (app/state_files.h): a layout that a save
// could not write is tried again. True when it was written now.
bool SaveUnwrittenUiLayout();
