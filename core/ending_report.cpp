/*
 * Keeps a fixed table of up to twelve file records (a name pointer and a state, both atomics),
 * their count and a flag for the notes' release, and tells them as one line of text. The quitting
 * thread fills the table through PlanEndingFile and the NoteEnding calls, each of which goes
 * through Record. TellEndingSoFar can run from a signal handler, so it reads the table only
 * through atomic loads. It builds its text in the caller's buffer with Text and AddList, with no
 * allocation.
 */
#include "core/ending_report.h"

#include <atomic>
#include <cstring>

#include "core/ending_clock.h"

namespace {

enum FileState : int { Planned, Writing, Written, NotWritten };

// More than the program's state files, so a test's extra names fit.
constexpr int kMaxFiles = 12;
struct FileRecord {
    std::atomic<const char*> name{nullptr};
    std::atomic<int> state{Planned};
};
FileRecord Files[kMaxFiles];
std::atomic<int> FileCount{0};
std::atomic<int> Notes{0}; // 0 not told, 1 released, 2 could not be
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "read from a signal handler");

// The file's record, made when it is new (the quitting thread alone adds).
FileRecord* Record(const char* name)
{
    // A name already present returns its record and keeps its first place in the order; once
    // twelve names are held, a new one gets null and NoteState drops it. State and name are stored
    // before the count is raised, so a reader that loads the new count finds the name already set.
    const int count = FileCount.load();
    for (int i = 0; i < count; ++i)
        if (std::strcmp(Files[i].name.load(), name) == 0)
            return &Files[i];
    if (count == kMaxFiles)
        return nullptr;
    Files[count].state.store(Planned);
    Files[count].name.store(name);
    FileCount.store(count + 1);
    return &Files[count];
}

void NoteState(const char* name, int state)
{
    if (FileRecord* record = Record(name))
        record->state.store(state);
}

// Appends to a text that stays 0-ended, cut where the room ends.
struct Text {
    char* text;
    size_t room;
    size_t size = 0;
    void Add(const char* part)
    {
        // Stops one byte short of the room so the 0 always fits: with room 8, "abcdefghij" keeps
        // "abcdefg" and size becomes 7. Needs room of at least 1, which TellEndingSoFar checks
        // first.
        while (part && *part && size + 1 < room)
            text[size++] = *part++;
        text[size] = '\0';
    }
};

// "a", "a and b", "a, b and c"; `none` when nothing matches.
template <typename Matches>
void AddList(Text& out, int count, const char* (*at)(int), Matches matches, const char* none)
{
    // Matches are counted first so the last one can be told apart: with three matches the
    // separators are "", ", " and " and ", giving "a, b and c".
    int total = 0;
    for (int i = 0; i < count; ++i)
        total += matches(i) ? 1 : 0;
    if (total == 0) {
        out.Add(none);
        return;
    }
    for (int i = 0, told = 0; i < count; ++i) {
        if (!matches(i))
            continue;
        out.Add(told == 0 ? "" : told + 1 == total ? " and " : ", ");
        out.Add(at(i));
        ++told;
    }
}

const char* FileNameAt(int i)
{
    return Files[i].name.load();
}

} // namespace

void NoteEndingNotesReleased(bool released)
{
    Notes.store(released ? 1 : 2);
}

// A Notes value of 0 (never tried) also counts as released here; only 2 returns false.
bool EndingNotesReleased()
{
    return Notes.load() != 2;
}

bool EndingNotesTried()
{
    return Notes.load() != 0;
}

void PlanEndingFile(const char* name)
{
    Record(name);
}

void NoteEndingFileWriting(const char* name)
{
    NoteState(name, Writing);
}

void NoteEndingFileDone(const char* name, bool written)
{
    NoteState(name, written ? Written : NotWritten);
}

size_t TellEndingSoFar(char* text, size_t room)
{
    if (room == 0)
        return 0;
    Text out{text, room};
    // Ends the buffer with a 0 even when nothing else is added.
    out.Add("");
    const int files = FileCount.load();
    const char* writing = nullptr;
    // If more than one file were Writing, the last one wins; a file being written takes precedence
    // over EndingWaitsOn.
    for (int i = 0; i < files; ++i)
        if (Files[i].state.load() == Writing)
            writing = Files[i].name.load();
    if (writing)
        out.Add(", waiting on writing "), out.Add(writing);
    else if (const char* what = EndingWaitsOn())
        out.Add(", waiting on "), out.Add(what);
    if (files > 0) {
        out.Add("; saved ");
        AddList(out, files, FileNameAt, [](int i) { return Files[i].state.load() == Written; }, "nothing");
        // Planned, Writing and NotWritten all count as not saved, so files never reached are
        // listed too.
        bool unsaved = false;
        for (int i = 0; i < files; ++i)
            unsaved = unsaved || Files[i].state.load() != Written;
        if (unsaved) {
            out.Add("; not saved ");
            AddList(out, files, FileNameAt, [](int i) { return Files[i].state.load() != Written; }, "");
        }
    }
    if (const int silent = DidNotAnswerCount(); silent > 0) {
        out.Add("; ");
        AddList(out, silent, DidNotAnswerAt, [](int i) { return DidNotAnswerAt(i) != nullptr; }, "");
        out.Add(" did not answer");
    }
    switch (Notes.load()) {
    case 1: out.Add("; the notes had been released"); break;
    case 2: out.Add("; the notes could not be released"); break;
    default: out.Add("; the notes had not been released yet"); break;
    }
    return out.size;
}

void ResetEndingReport()
{
    // States are left as they are because Record sets a slot to Planned whenever it reuses it.
    for (int i = 0; i < kMaxFiles; ++i)
        Files[i].name.store(nullptr);
    FileCount.store(0);
    Notes.store(0);
}
