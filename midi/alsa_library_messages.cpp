#include "midi/alsa_library_messages.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "core/log.h"

namespace Midi {

namespace {

// Called by alsa-lib on whatever thread failed (the input thread, the piano's
// audio thread): LogMessage only queues the record. alsa-lib may return
// -errno after this, so errno leaves as it came. A DEBUG line: the program
// reports the failure itself, this is ALSA's detail of it.
void LogAlsaLibraryMessage(const char* file, int line, const char* function, int err, const char* format, ...)
{
    const int savedErrno = errno;
    try {
        char text[512];
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (written < 0)
            std::snprintf(text, sizeof text, "(a message that could not be read, format \"%s\")", format);
        std::string message = fmt::format("ALSA library: {}", text);
        if (err != 0)
            message += ": " + std::error_code(err, std::generic_category()).message();
        message += fmt::format(" ({}:{}, {})", file ? file : "?", line, function ? function : "?");
        LogDebug(std::move(message));
    } catch (...) {
        // Out of memory: the message is lost, never thrown through alsa-lib.
    }
    errno = savedErrno;
}

} // namespace

void LogAlsaLibraryMessages()
{
    snd_lib_error_set_handler(&LogAlsaLibraryMessage);
}

void StopLoggingAlsaLibraryMessages()
{
    snd_lib_error_set_handler(nullptr);
}

} // namespace Midi
