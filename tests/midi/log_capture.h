#pragma once
// Takes the records waiting in the log queue, so a test can look for the
// messages a call produced. Call Clear() before the call under test.
#include <algorithm>
#include <string>
#include <vector>

#include "core/log.h"

struct LogCapture {
    std::vector<LogRecord> records;

    void Clear()
    {
        Take();
        records.clear();
    }
    // Moves everything queued so far into `records`.
    const std::vector<LogRecord>& Take()
    {
        while (auto record = LogQueue().TryPop())
            records.push_back(std::move(*record));
        return records;
    }
    int Count(int32_t level, const std::string& message)
    {
        Take();
        return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const LogRecord& r) {
            return r.level == level && r.message == message;
        }));
    }
    // Records of this level whose message starts with `prefix`.
    int CountPrefix(int32_t level, const std::string& prefix)
    {
        Take();
        return static_cast<int>(std::count_if(records.begin(), records.end(), [&](const LogRecord& r) {
            return r.level == level && r.message.rfind(prefix, 0) == 0;
        }));
    }
};
