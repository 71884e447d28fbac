/*
 * Builds log records on any thread. Each record is stamped with the wall clock in nanoseconds and
 * offered to the shared bounded ring. When the ring is full, the record is lost and only
 * LogDroppedCount grows. ReportError also asks for an error box, whose text appends the platform's
 * last error detail when it has one.
 */
#include "core/log.h"

#include <chrono>

#include "core/platform/platform.h"

// Incremented on each failed push. A drain swaps it to 0 and writes one warning carrying the
// total.
std::atomic<uint64_t> LogDroppedCount{0};

LogRing& LogQueue()
{
    static LogRing ring;
    return ring;
}

const char* LogLevelName(int32_t level)
{
    switch (level) {
    case INFO: return "INFO";
    case WARNING: return "WARNING";
    case ERROR: return "ERROR";
    case DEBUG: return "DEBUG";
    default: return "";
    }
}

void LogMessage(int32_t level, std::string message, std::string dialogText, bool showDialog)
{
    LogRecord record;
    record.level = level;
    record.message = std::move(message);
    record.timestamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    record.dialogText = std::move(dialogText);
    record.showDialog = showDialog;
    if (!LogQueue().TryPush(std::move(record)))
        LogDroppedCount.fetch_add(1, std::memory_order_relaxed);
}

void LogDebug(std::string message) { LogMessage(DEBUG, std::move(message)); }

void LogWarning(std::string message) { LogMessage(WARNING, std::move(message)); }

void ReportError(std::string message)
{
    std::string detail = Tarnwick::Platform::LastErrorMessage();
    std::string dialog = message;
    if (!detail.empty())
        dialog += "\n\n" + detail;
    LogMessage(ERROR, std::move(message), std::move(dialog), true);
}
