#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/bounded_mpmc_ring.h"

// Logging: any thread stamps a record and pushes it into LogQueue; the UI
// thread drains the queue once per frame and writes each record to standard
// error, application.log, the history, the toasts and (when asked) an error
// box. When standard error cannot be written (its reader has gone), the
// file says so once, and the lines go on there.
//
// Sections: levels and records / producer side / UI-thread writer / toasts.

// [SECTION] Levels and records

enum LogLevel : int32_t {
    INFO = 0,
    WARNING = 1,
    ERROR = 2,
    DEBUG = 3,
};

// Empty for a value outside the four levels.
const char* LogLevelName(int32_t level);

struct LogRecord {
    int32_t level = INFO;
    std::string message;
    int64_t timestamp = 0; // wall clock, ns since the Unix epoch
    std::string dialogText;
    bool showDialog = false;
};

using LogRing = BoundedMpmcRing<LogRecord>;
LogRing& LogQueue();
extern std::atomic<uint64_t> LogDroppedCount;

// [SECTION] Producer side

// Any thread, never blocks: the record waits in LogQueue until the UI thread
// drains it.
void LogMessage(int32_t level, std::string message, std::string dialogText = {}, bool showDialog = false);
void LogDebug(std::string message);
void LogWarning(std::string message);
// An ERROR record that opens an error box when written.
void ReportError(std::string message);

// [SECTION] UI-thread writer

struct LogHistoryEntry {
    int32_t level = INFO;
    std::string message;   // as logged, unescaped
    int64_t timestamp = 0; // wall clock, ns since the Unix epoch
};

// The latest written records, oldest first, for the log window and the
// status bar; older ones are only in application.log. The counts follow the
// entries, so that the status bar reads two numbers instead of the history.
struct LogHistoryRing {
    std::deque<LogHistoryEntry> entries;
    size_t errors = 0;
    size_t warnings = 0;
};
inline constexpr size_t kLogHistoryCapacity = 1000;
extern LogHistoryRing LogHistory;

// Keeps the newest kLogHistoryCapacity entries. The log window's clear
// assigns an empty ring.
void AppendLogHistory(LogHistoryRing& history, LogHistoryEntry entry);

// UI thread: write every queued record, then report drops once. The lines of
// one drain reach application.log in one append.
void DrainLogQueue();
// For an ending without the UI turn (during start-up, or when the UI thread
// does not answer), from any thread: what is queued goes to standard error
// and application.log only. The history, the toasts and the error boxes are
// the UI thread's, and the process is about to end.
void DrainLogQueueAtEnding();
void WriteLogEntry(const LogRecord& record);
// application.log only, at once and past the queue, from the UI thread: for
// what no record carries (an error box that could not be shown).
void AppendLogFileLine(const LogRecord& record);

// "YYYY-MM-DD HH:MM:SS [LEVEL] message" in UTC, whole seconds, with control
// characters escaped so a name taken from another program cannot forge a
// line or send terminal escape sequences.
std::string FormatLogLine(const LogRecord& record);

// Control characters other than tab (C0, DEL and the C1 range U+0080..U+009F)
// become visible escapes: "\n", "\r", "\x1b", "\u009b".
std::string EscapeControlCharacters(std::string_view text);

// application.log in the data directory, or in the working directory when
// there is none.
std::filesystem::path LogFilePath();

// application.log is the running copy's. A copy started while another runs
// on the same data folder quits at once, and nothing of it (its refusal, an
// ending's line, a crash's) may land in the other's file: from
// HoldBackLogFile() until SetLogFileOurs() the lines reach standard error
// only, and after SetLogFileOurs(false) for good. Without either (tests,
// tools) the file is written as ever.
void HoldBackLogFile();
void SetLogFileOurs(bool ours);
// Safe in a signal handler: whether lines may go to application.log now.
bool LogFileIsOurs();

// Opens the error box of a record that asks for one; none once an ending has
// cleared it, as nobody is there to answer then.
using ErrorBoxFunction = void (*)(const std::string& title, const std::string& text);
extern ErrorBoxFunction LogErrorBoxHandler;

// [SECTION] Toasts

struct ToastEntry {
    int32_t level = INFO;
    std::string message;
    int64_t lastUpdate = 0; // steady clock ns of the last ageing step
    int64_t visibleAge = 0; // ns shown while not hovered
    bool paused = false;    // the mouse is over it
};

// Non-DEBUG records, oldest first; at most kMaxToasts, the oldest giving way.
extern std::vector<ToastEntry> ToastList;
inline constexpr size_t kMaxToasts = 64;

inline constexpr int64_t kToastOpaqueNs = 5'000'000'000;
inline constexpr int64_t kToastFadeNs = 700'000'000;
inline constexpr int64_t kToastLifetimeNs = kToastOpaqueNs + kToastFadeNs;

// Ageing step of one drawn frame: paused toasts only move their clock.
void AgeToasts(std::vector<ToastEntry>& toasts, int64_t nowSteadyNs);
// Removes toasts whose visible age reached 5.7 s, keeping the others' order.
void ExpireToasts(std::vector<ToastEntry>& toasts);
// 1 for the first 5 s of visible age (or while hovered), then a smoothstep
// fade to 0 over 0.7 s.
float ToastFadeAlpha(int64_t visibleAge, bool hovered);
// After drawing: a hovered toast pauses, and a fading one is brought back to
// full opacity and held there.
void SetToastHovered(ToastEntry& toast, bool hovered);
