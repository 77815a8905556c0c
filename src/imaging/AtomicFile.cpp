#include "imaging/AtomicFile.h"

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
    explicit TemporaryFile(const std::string& target) {
        const auto slash = target.rfind('/');
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        std::string pattern = folderOf(target) + "/." + name + ".XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = ::mkostemp(buffer.data(), O_CLOEXEC);
        if (fd_ < 0)
            failWrite(target, errno);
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

} // namespace

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            throw ImagingError(ImagingError::Kind::CannotWrite,
                               "Cannot write \"" + path + "\": it is not a regular file.");
        // A file its owner may not write is read-only to us too, even though the rename
        // itself would succeed (and root would pass any access check).
        if ((existing.st_mode & S_IWUSR) == 0)
            throw ImagingError(ImagingError::Kind::CannotWrite,
                               "Cannot write \"" + path + "\": the file is read-only.");
    }
    TemporaryFile temporary(path);
    writeAll(temporary.fd(), bytes, path);
    if (::fchmod(temporary.fd(), permissionsFor(path)) != 0)
        failWrite(path, errno);
    if (::fsync(temporary.fd()) != 0)
        failWrite(path, errno);
    if (!temporary.closeFile())
        failWrite(path, errno);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0)
        failWrite(path, errno);
    temporary.markCommitted();
    syncFolder(folderOf(path));
}

} // namespace vistorn::imaging
