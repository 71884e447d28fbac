#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/bounded_mpmc_ring.h"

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

// Any thread, never blocks: the record waits in LogQueue until the UI thread
// drains it.
void LogMessage(int32_t level, std::string message, std::string dialogText = {}, bool showDialog = false);
void LogDebug(std::string message);
void LogWarning(std::string message);
// An ERROR record that opens an error box when written.
void ReportError(std::string message);

// UI thread: write every queued record (standard error, application.log,
// history, toasts, error boxes), then report drops.
void DrainLogQueue();
void WriteLogEntry(const LogRecord& record);
