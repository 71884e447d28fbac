#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "core/log.h"

namespace {

// The system's texts start with a capital; ours follow a colon.
std::string LowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

bool FailWith(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

// The file a save really replaces: `path` itself, or, when `path` is a
// symbolic link (dotfile managers keep settings that way), the file it leads
// to, so that the link stays and the managed copy is what changes. Empty,
// with `why` filled, when the link leads nowhere.
std::filesystem::path ResolveSaveTarget(const std::filesystem::path& path, std::string* why)
{
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return path;
    std::error_code ec;
    const std::filesystem::path points = std::filesystem::read_symlink(path, ec);
    // The target must exist: a file created at a dangling link's end would
    // turn up wherever the link happens to point, maybe nowhere meant.
    std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (ec) {
        FailWith(why, fmt::format("it is a link to {}, which cannot be reached ({})", points.string(),
                                 LowerFirst(ec.message())));
        return {};
    }
    return target;
}

} // namespace

std::filesystem::path TempFileOfSave(const std::filesystem::path& path, std::string_view tempSuffix)
{
    std::filesystem::path temp = ResolveSaveTarget(path, nullptr);
    if (!temp.empty())
        temp += tempSuffix;
    return temp;
}

bool WriteFileAtomically(const std::filesystem::path& requested, std::string_view bytes,
                         std::string_view tempSuffix, std::string* why)
{
    const std::filesystem::path path = ResolveSaveTarget(requested, why);
    if (path.empty())
        return false;
    const bool throughLink = path != requested;
    // A link's target is somewhere else, which the reason must say.
    const auto failed = [&](const char* reason) {
        return FailWith(why, throughLink ? fmt::format("its link target {} cannot be written ({})", path.string(),
                                                      LowerFirst(reason))
                                        : LowerFirst(reason));
    };
    // A file made read-only is one its owner wants kept: a rename would
    // replace it all the same (only the folder's permissions count), so the
    // save fails as writing into it would. Its mode is checked, not our
    // access, so that it holds for root too.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
        return failed("the file is read-only");
    std::filesystem::path temp = path;
    temp += tempSuffix;
    // Whatever a damaged folder holds under the temporary name (a FIFO would
    // block the open, a link would be followed) goes first; O_EXCL then makes
    // sure the file written is a new one of ours.
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed(std::strerror(errno));
    const char* data = bytes.data();
    size_t left = bytes.size();
    int error = 0;
    while (left > 0 && error == 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error == 0)
        return true;
    ::unlink(temp.c_str());
    return failed(std::strerror(error));
}

bool KeepUnreadableFileCopy(const std::filesystem::path& path, std::string* why)
{
    std::filesystem::path backup = path;
    backup += ".bak";
    std::error_code ec;
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return FailWith(why, fmt::format("it could not be read, and no copy of it could be kept as {} ({}), so it "
                                        "is left as it is",
                                        backup.string(), LowerFirst(ec.message())));
    LogWarning("Could not read " + path.string() + "; it was kept as " + backup.string() +
               " before being replaced.");
    return true;
}

namespace {

std::mutex UnreadableFilesMutex;
std::set<std::filesystem::path>& UnreadableFiles()
{
    static std::set<std::filesystem::path> files;
    return files;
}

} // namespace

void NoteUnreadableFile(const std::filesystem::path& path)
{
    std::lock_guard lock(UnreadableFilesMutex);
    UnreadableFiles().insert(path);
}

bool KeepCopyBeforeReplacing(const std::filesystem::path& path, std::string* why)
{
    std::lock_guard lock(UnreadableFilesMutex);
    auto it = UnreadableFiles().find(path);
    if (it == UnreadableFiles().end())
        return true;
    if (!KeepUnreadableFileCopy(path, why))
        return false;
    UnreadableFiles().erase(it);
    return true;
}
