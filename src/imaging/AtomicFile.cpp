#include "imaging/AtomicFile.h"

#include "imaging/FileDescriptor.h"
#include "imaging/ImagingError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vistorn::imaging {

namespace {

[[noreturn]] void failWrite(const std::string& path, int error) {
    throw ImagingError(ImagingError::Kind::CannotWrite,
                       "Cannot write \"" + path + "\": " + std::strerror(error) + ".");
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file that removes itself unless it was committed.
class TemporaryFile {
public:
    // In the folder of `target`; errors name `shown`, the path the caller gave.
    TemporaryFile(const std::string& target, const std::string& shown) {
        const auto slash = target.rfind('/');
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = folderOf(target) + "/." + name + ".XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd_ < 0)
            failWrite(shown, errno);
        path_ = buffer.data();
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!committed_)
            ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const noexcept { return fd_; }
    const std::string& path() const noexcept { return path_; }
    bool closeFile() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void markCommitted() noexcept { committed_ = true; }

private:
    int fd_ = -1;
    std::string path_;
    bool committed_ = false;
};

void writeAll(int fd, std::span<const std::uint8_t> bytes, const std::string& target) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            failWrite(target, errno);
        done += std::size_t(wrote);
    }
}

// The process umask, read without changing it: umask() itself would briefly set a
// different mask for every other thread that creates files meanwhile.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// The permissions the new file gets: the target's own when it exists, otherwise what a
// plain create would give under the current umask.
mode_t permissionsFor(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return 0666 & ~currentUmask();
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: some file systems refuse to sync a folder
        ::close(fd);
    }
}

std::string inFolderOf(const std::string& link, const std::string& target) {
    if (!target.empty() && target.front() == '/')
        return target;
    const std::string folder = folderOf(link);
    return (folder == "/" ? folder : folder + "/") + target;
}

// The file a path finally names: symbolic links are followed, chains included, so that
// the link stays a link and its target gets the new bytes. A dangling link names the file
// it would point to.
std::string resolveLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current;
        std::vector<char> target(std::size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            failWrite(path, errno);
        if (std::size_t(length) >= target.size())
            failWrite(path, ENAMETOOLONG); // the link changed while we read it
        current = inFolderOf(current, std::string(target.data(), std::size_t(length)));
    }
    failWrite(path, ELOOP);
}

// Gives the new file the owner and group of the one it replaces. False when the process
// may not (a file of another user, or of a group we are not in).
bool takeOwnership(int fd, const struct stat& old) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0)
        return false;
    if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid)
        return true;
    return ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Replaces `target` by a renamed temporary file. False, with nothing changed, when the new
// file could not get the old one's owner and group.
bool replaceByRename(const std::string& target, const struct stat* old,
                     std::span<const std::uint8_t> bytes, const std::string& shown, Flush flush) {
    TemporaryFile temporary(target, shown);
    writeAll(temporary.fd(), bytes, shown);
    if (old && !takeOwnership(temporary.fd(), *old))
        return false;
    // After fchown, which clears set-user-ID and set-group-ID bits.
    if (::fchmod(temporary.fd(), permissionsFor(target)) != 0)
        failWrite(shown, errno);
    if (flush == Flush::ToDisk && ::fsync(temporary.fd()) != 0)
        failWrite(shown, errno);
    if (!temporary.closeFile())
        failWrite(shown, errno);
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        failWrite(shown, errno);
    temporary.markCommitted();
    if (flush == Flush::ToDisk)
        syncFolder(folderOf(target));
    return true;
}

std::vector<std::uint8_t> readAll(int fd, const std::string& shown) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        failWrite(shown, errno);
    std::vector<std::uint8_t> bytes(std::size_t(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWrite(shown, errno);
        if (got == 0)
            break;
        done += std::size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

// Puts `bytes` into the open file from its start and cuts it there; an errno or 0.
int overwrite(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        done += std::size_t(wrote);
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

// Rewrites the file itself, for files a rename would change in a way the user sees: a
// file with several hard links (the other names would keep the old picture) or one whose
// owner or group we cannot give a new file. Until the new bytes are on disk, a copy of the
// old ones waits beside it; a failed write puts the old bytes back. Should even that fail,
// the copy is left in place and named in the error, since it is then the only one.
void writeInPlace(const std::string& target, std::span<const std::uint8_t> bytes,
                  const std::string& shown) {
    FileDescriptor file(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        failWrite(shown, errno);
    const std::vector<std::uint8_t> old = readAll(file.get(), shown);
    TemporaryFile backup(target, shown);
    writeAll(backup.fd(), old, shown);
    if (::fsync(backup.fd()) != 0)
        failWrite(shown, errno);
    if (const int error = overwrite(file.get(), bytes); error != 0) {
        if (overwrite(file.get(), old) != 0) {
            backup.markCommitted();
            throw ImagingError(ImagingError::Kind::CannotWrite,
                               "Cannot write \"" + shown + "\": " + std::strerror(error) +
                                   ". Its old content is kept in \"" + backup.path() + "\".");
        }
        failWrite(shown, error);
    }
}

} // namespace

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         Flush flush) {
    const std::string target = resolveLinks(path);
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode))
            throw ImagingError(ImagingError::Kind::CannotWrite,
                               "Cannot write \"" + path + "\": it is not a regular file.");
        // A file its owner may not write is read-only to us too, even though the rename
        // itself would succeed (and root would pass any access check).
        if ((existing.st_mode & S_IWUSR) == 0)
            throw ImagingError(ImagingError::Kind::CannotWrite,
                               "Cannot write \"" + path + "\": the file is read-only.");
    }
    if (exists && existing.st_nlink > 1) {
        writeInPlace(target, bytes, path);
        return;
    }
    if (!replaceByRename(target, exists ? &existing : nullptr, bytes, path, flush))
        writeInPlace(target, bytes, path);
}

} // namespace vistorn::imaging
