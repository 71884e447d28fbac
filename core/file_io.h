#pragma once
#include <filesystem>
#include <string>
#include <string_view>

// Writes `bytes` to a temporary file in the same folder, flushes it to the
// disk and renames it over `path`, so a crash or a full disk never leaves a
// half-written file. False (with the old file untouched) when any step failed
// or the file is read-only (no write permission for anyone); `why` then says
// what went wrong, for the caller's message. Nothing is logged here: a save
// that is tried again must not say so at every try.
// The temporary file is `path` followed by `tempSuffix`. A `path` that is a
// symbolic link keeps being one: the file it leads to is replaced the same
// way (its temporary file beside it). A link that leads nowhere is not
// followed and not replaced.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::string_view tempSuffix = ".tmp", std::string* why = nullptr);
// The temporary file WriteFileAtomically writes for `path`, beside the file
// a link leads to; empty for a link that leads nowhere (never written).
std::filesystem::path TempFileOfSave(const std::filesystem::path& path, std::string_view tempSuffix = ".tmp");

// A file that exists but could not be read must not be lost to defaults
// written over it: copy it once to "<file>.bak" (logging a WARNING) before the
// first overwrite. False, with `why`, when the copy failed.
bool KeepUnreadableFileCopy(const std::filesystem::path& path, std::string* why = nullptr);

// A file of ours that was there but could not be read is remembered until a
// copy of it is kept, so that no save replaces it unseen.
void NoteUnreadableFile(const std::filesystem::path& path);
// Before a save replaces `path`: true when it was read (or was never there),
// or when a noted unreadable file has now been kept as "<file>.bak". False,
// with `why`, when the copy failed: the caller must not write.
bool KeepCopyBeforeReplacing(const std::filesystem::path& path, std::string* why = nullptr);
