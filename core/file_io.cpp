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

// The file a save really replaces: `path` itself, or, when `path` is a
// symbolic link (dotfile managers keep settings that way), the file it leads
// to, so that the link stays and the managed copy is what changes. Empty,
// with a WARNING, when the link leads nowhere.
std::filesystem::path ResolveSaveTarget(const std::filesystem::path& path)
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
        LogWarning(fmt::format("{} was not saved: it is a link to {}, which cannot be reached ({}).", path.string(),
                               points.string(), ec.message()));
        return {};
    }
    return target;
}

} // namespace

bool WriteFileAtomically(const std::filesystem::path& requested, std::string_view bytes,
                         std::string_view tempSuffix)
{
    const std::filesystem::path path = ResolveSaveTarget(requested);
    if (path.empty())
        return false;
    const bool throughLink = path != requested;
    // A file made read-only is one its owner wants kept: a rename would
    // replace it all the same (only the folder's permissions count), so the
    // save fails as writing into it would. Its mode is checked, not our
    // access, so that it holds for root too.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && (existing.st_mode & 0222) == 0)
        return false;
    std::filesystem::path temp = path;
    temp += tempSuffix;
    // Whatever a damaged folder holds under the temporary name (a FIFO would
    // block the open, a link would be followed) goes first; O_EXCL then makes
    // sure the file written is a new one of ours.
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Our own folder's failures are reported by the caller; a link's
        // target is somewhere else, which the message must say.
        if (throughLink)
            LogWarning(fmt::format("{} was not saved: its link target {} cannot be written ({}).", requested.string(),
                                   path.string(), std::strerror(errno)));
        return false;
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool KeepUnreadableFileCopy(const std::filesystem::path& path)
{
    std::filesystem::path backup = path;
    backup += ".bak";
    std::error_code ec;
    std::filesystem::copy_file(path, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        LogWarning("Could not keep a copy of the unreadable file " + path.string() + ": " + ec.message());
        return false;
    }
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

bool KeepCopyBeforeReplacing(const std::filesystem::path& path)
{
    std::lock_guard lock(UnreadableFilesMutex);
    auto it = UnreadableFiles().find(path);
    if (it == UnreadableFiles().end())
        return true;
    if (!KeepUnreadableFileCopy(path))
        return false;
    UnreadableFiles().erase(it);
    return true;
}

bool ReportSaveFailure(int32_t level, std::string text, std::string* problem)
{
    if (problem)
        *problem = std::move(text);
    else
        LogMessage(level, std::move(text));
    return false;
}
