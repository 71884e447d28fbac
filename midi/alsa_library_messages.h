#pragma once
// alsa-lib prints its own error messages to standard error and then returns
// -errno. When standard error is a closed pipe, that write fails and leaves
// EPIPE in errno, so a failed open would be reported as "Broken pipe". Routed
// into the program's log instead (errno left as alsa-lib set it), a failure
// names ALSA's real reason and its detail reaches application.log too.

namespace Midi {

// Process-wide, before any other thread uses ALSA; again is harmless.
void LogAlsaLibraryMessages();
// Back to alsa-lib's own handler, once no thread uses ALSA.
void StopLoggingAlsaLibraryMessages();

} // namespace Midi
