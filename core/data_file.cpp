/*
 * Turns a path and a per-kind cap into file bytes or a parsed JSON value, reporting Missing or
 * Unreadable with a reason instead of throwing or blocking. ReadDataFile stats the path before
 * opening it, refuses anything that is not a regular file or is over the cap, and opens without
 * blocking. It checks the opened descriptor again and reads into a buffer that never grows past
 * the cap plus one byte. For JSON, a character scan checks nesting depth and separators per
 * container before the parser runs. ReadJsonDataFile chains both and folds a parse failure into
 * Unreadable.
 */
#include "core/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace {

std::string ErrnoText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

std::string SizeText(uint64_t bytes)
{
    // Picks the largest unit that divides the size exactly: 65536 gives "64 KiB", while 1536 gives
    // "1536 bytes" because 1536 % 1024 is 512.
    if (bytes >= FileLimits::MiB && bytes % FileLimits::MiB == 0)
        return std::to_string(bytes / FileLimits::MiB) + " MiB";
    if (bytes >= FileLimits::KiB && bytes % FileLimits::KiB == 0)
        return std::to_string(bytes / FileLimits::KiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// Why something that is not a regular file cannot be read as one.
std::string NotAFileText(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    return "it is not a regular file";
}

DataFile Unreadable(std::string problem)
{
    DataFile file;
    file.status = DataFileStatus::Unreadable;
    file.problem = std::move(problem);
    return file;
}

std::string TooLargeText(const DataFileLimits& limits)
{
    return "it is larger than the " + SizeText(limits.maxBytes) + " allowed for this file";
}

struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
};

} // namespace

DataFile ReadDataFile(const std::filesystem::path& path, const DataFileLimits& limits)
{
    // A default DataFile has status Missing, so an empty path reads as missing rather than as an
    // error.
    if (path.empty())
        return {};
    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device may do something to it.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        int error = errno;
        // A path whose parent is not a folder is missing too; any other stat error makes the file
        // Unreadable.
        if (error == ENOENT || error == ENOTDIR)
            return {};
        return Unreadable(ErrnoText(error));
    }
    if (!S_ISREG(st.st_mode))
        return Unreadable(NotAFileText(st.st_mode));
    if (static_cast<uint64_t>(st.st_size) > limits.maxBytes)
        return Unreadable(TooLargeText(limits));

    // O_NONBLOCK: should the path be swapped for a FIFO after the look, the
    // open still returns at once and the check below refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        int error = errno;
        // The file vanished between the stat and the open, so it counts as Missing, as it would
        // have before.
        return error == ENOENT ? DataFile{} : Unreadable(ErrnoText(error));
    }
    FdCloser closer{fd};
    // The first look was at the path and this one is at what was actually opened, so a swap in
    // between is still refused.
    if (::fstat(fd, &st) != 0)
        return Unreadable(ErrnoText(errno));
    if (!S_ISREG(st.st_mode))
        return Unreadable(NotAFileText(st.st_mode));

    // Read to the cap plus one byte, whatever size the file claimed: it may
    // grow while we read.
    DataFile file;
    file.status = DataFileStatus::Read;
    std::string& bytes = file.bytes;
    // The extra byte lets the loop see a file that grew past the cap. A 10-byte file with a 64 KiB
    // cap gets 11 bytes, so the read returning 0 fits without a resize.
    bytes.resize(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), limits.maxBytes) + 1);
    size_t filled = 0;
    for (;;) {
        // A full buffer that is already cap + 1 long means the file holds more than the cap.
        // Otherwise the buffer doubles, clamped to cap + 1, so a file claiming size 0 grows 1, 2,
        // 4, and so on.
        if (filled == bytes.size()) {
            if (bytes.size() > limits.maxBytes)
                return Unreadable(TooLargeText(limits));
            bytes.resize(std::min<uint64_t>(bytes.size() * 2, limits.maxBytes + 1));
        }
        ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Unreadable(ErrnoText(errno));
        }
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    if (filled > limits.maxBytes)
        return Unreadable(TooLargeText(limits));
    bytes.resize(filled);
    return file;
}

bool JsonShapeWithinLimits(std::string_view text, const DataFileLimits& limits, std::string& problem)
{
    // A maxDepth of 0 switches off both the depth and the element check, as the non-JSON kinds
    // use.
    if (limits.maxDepth == 0)
        return true;
    // The separators seen in each open array or object.
    std::vector<uint64_t> open;
    open.reserve(limits.maxDepth);
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets and commas inside strings do not count. `escaped` keeps \" from ending the
        // string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            // With maxDepth 8, eight nested openings pass and the ninth fails.
            if (open.size() >= limits.maxDepth) {
                problem = "its values are nested more than " + std::to_string(limits.maxDepth) + " levels deep";
                return false;
            }
            open.push_back(0);
            break;
        case ']':
        case '}':
            // An unmatched closer is ignored here and left for the parser to report.
            if (!open.empty())
                open.pop_back();
            break;
        case ',':
            // Entries are counted by separators: n entries have n - 1 commas. With maxElements 64,
            // the 64th comma means 65 entries and fails.
            if (!open.empty() && ++open.back() >= limits.maxElements) {
                problem = "a list in it has more than " + std::to_string(limits.maxElements) + " entries";
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

nlohmann::json ParseDataFileJson(std::string_view text, const DataFileLimits& limits, std::string& problem)
{
    if (!JsonShapeWithinLimits(text, limits, problem))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    try {
        return nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        problem = e.what();
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
}

JsonDataFile ReadJsonDataFile(const std::filesystem::path& path, const DataFileLimits& limits)
{
    JsonDataFile result;
    DataFile file = ReadDataFile(path, limits);
    result.status = file.status;
    result.problem = std::move(file.problem);
    // Missing and Unreadable pass through with the reader's reason.
    if (file.status != DataFileStatus::Read)
        return result;
    result.value = ParseDataFileJson(file.bytes, limits, result.problem);
    if (result.value.is_discarded()) {
        result.status = DataFileStatus::Unreadable;
        // The discarded marker is replaced by null, so callers only ever see null or a parsed
        // value.
        result.value = nullptr;
    }
    return result;
}
