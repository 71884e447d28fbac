// The UI-thread side of logging: draining LogQueue and writing each record.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fstream>
#include <optional>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "core/app_info.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/ui_turn.h"

LogHistoryRing LogHistory;
std::vector<ToastEntry> ToastList;
ErrorBoxFunction LogErrorBoxHandler = &Tarnwick::Platform::ShowErrorMessageBox;

namespace {

int64_t NowNs(auto clock)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(clock.time_since_epoch()).count();
}

void CountAlert(LogHistoryRing& history, const LogHistoryEntry& entry, int step)
{
    if (entry.level == ERROR)
        history.errors += static_cast<size_t>(step);
    else if (entry.level == WARNING)
        history.warnings += static_cast<size_t>(step);
}

// Whose application.log (core/log.h): written, held back until the
// instance lock is known, or another copy's.
constexpr int kLogFileOurs = 0, kLogFileHeldBack = 1, kLogFileNotOurs = 2;
std::atomic<int> LogFileUse{kLogFileOurs};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

// One open of application.log for what a drain wrote, not one per record.
void AppendToLogFile(std::string& lines)
{
    if (lines.empty() || !LogFileIsOurs()) {
        lines.clear();
        return;
    }
    {
        std::ofstream file(LogFilePath(), std::ios::binary | std::ios::app);
        if (file)
            file << lines;
    }
    lines.clear();
}

// Set from the first write to standard error that fails until one goes
// through again, so that the file tells it once, not at every line.
std::atomic<bool> StandardErrorFailing{false};

void NoteStandardErrorWrite(int error, std::string& fileLines)
{
    // A full non-blocking pipe drops a line; its reader is still there.
    if (error == EAGAIN)
        return;
    if (error == 0) {
        StandardErrorFailing.store(false, std::memory_order_relaxed);
        return;
    }
    if (StandardErrorFailing.exchange(true, std::memory_order_relaxed))
        return;
    LogRecord note;
    note.level = WARNING;
    note.message = fmt::format("Standard error could not be written ({}); the log goes on in this file only.",
                               std::error_code(error, std::generic_category()).message());
    note.timestamp = NowNs(std::chrono::system_clock::now());
    fileLines += FormatLogLine(note);
    fileLines += '\n';
}

// The line on standard error; for the file it is added to `fileLines`.
void WriteLine(const LogRecord& record, std::string& fileLines)
{
    std::string line = FormatLogLine(record);
    const int error = Tarnwick::Platform::WriteStderrLine(line);
    fileLines += line;
    fileLines += '\n';
    NoteStandardErrorWrite(error, fileLines);
}

// Everything but the file, whose line is added to `fileLines`. An error box
// waits for the user, so what came before it is in the file first.
void WriteEntry(const LogRecord& record, std::string& fileLines)
{
    WriteLine(record, fileLines);
    AppendLogHistory(LogHistory, {record.level, record.message, record.timestamp});
    if (record.level != DEBUG) {
        // Toasts age only while the window is drawn; a burst of warnings while
        // it is hidden must not pile up without end.
        if (ToastList.size() >= kMaxToasts)
            ToastList.erase(ToastList.begin(), ToastList.begin() + static_cast<ptrdiff_t>(ToastList.size() - kMaxToasts + 1));
        ToastList.push_back({record.level, record.message, NowNs(std::chrono::steady_clock::now()), 0, false});
    }
    if (record.showDialog && LogErrorBoxHandler) {
        AppendToLogFile(fileLines);
        // Waits for a person: the UI turn is let go meanwhile (core/ui_turn.h).
        UiTurnPause answering;
        LogErrorBoxHandler(GetWindowTitle(), record.dialogText);
    }
}

} // namespace

void AppendLogHistory(LogHistoryRing& history, LogHistoryEntry entry)
{
    if (history.entries.size() >= kLogHistoryCapacity) {
        CountAlert(history, history.entries.front(), -1);
        history.entries.pop_front();
    }
    CountAlert(history, entry, 1);
    history.entries.push_back(std::move(entry));
}

std::string EscapeControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t' || (c >= 0x20 && c != 0x7F && c != 0xC2)) {
            out += static_cast<char>(c);
        } else if (c == 0xC2) {
            // U+0080..U+009F (C1 controls, CSI among them) as UTF-8.
            auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (next >= 0x80 && next <= 0x9F) {
                out += fmt::format("\\u{:04x}", next);
                ++i;
            } else {
                out += static_cast<char>(c);
            }
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += fmt::format("\\x{:02x}", c);
        }
    }
    return out;
}

std::string FormatLogLine(const LogRecord& record)
{
    // Floor to whole seconds, also before the epoch.
    int64_t seconds = record.timestamp / 1'000'000'000;
    if (record.timestamp % 1'000'000'000 < 0)
        --seconds;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return fmt::format("{:%F %T} [{}] {}", utc, LogLevelName(record.level), EscapeControlCharacters(record.message));
}

std::filesystem::path LogFilePath()
{
    std::filesystem::path dir = GetAppDataDirectory();
    return dir.empty() ? std::filesystem::path("application.log") : dir / "application.log";
}

void HoldBackLogFile()
{
    LogFileUse.store(kLogFileHeldBack);
}

void SetLogFileOurs(bool ours)
{
    LogFileUse.store(ours ? kLogFileOurs : kLogFileNotOurs);
}

bool LogFileIsOurs()
{
    return LogFileUse.load() == kLogFileOurs;
}

void WriteLogEntry(const LogRecord& record)
{
    std::string line;
    WriteEntry(record, line);
    AppendToLogFile(line);
}

void AppendLogFileLine(const LogRecord& record)
{
    std::string line = FormatLogLine(record) + '\n';
    AppendToLogFile(line);
}

namespace {

void DrainWith(void (*write)(const LogRecord&, std::string&))
{
    std::string fileLines;
    std::optional<LogRecord> record;
    while (LogQueue().TryPopInto(record))
        write(*record, fileLines);
    uint64_t dropped = LogDroppedCount.exchange(0, std::memory_order_relaxed);
    if (dropped != 0) {
        LogRecord warning;
        warning.level = WARNING;
        warning.message = fmt::format("{} log entries were dropped because the queue was full.", dropped);
        warning.timestamp = NowNs(std::chrono::system_clock::now());
        write(warning, fileLines);
    }
    AppendToLogFile(fileLines);
}

} // namespace

void DrainLogQueue()
{
    DrainWith(WriteEntry);
}

void DrainLogQueueAtEnding()
{
    DrainWith(WriteLine);
}
