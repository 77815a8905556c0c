#pragma once
// Marks a file or folder immutable while it lives, so that even root can neither change,
// remove nor link it (or, for a folder, its entries); held() is false where the file system
// or the process's rights do not allow the flag. Needs no Qt.

#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace vistorn::test {

class Immutable {
public:
    explicit Immutable(std::string path) : path_(std::move(path)) { held_ = set(true); }
    ~Immutable() {
        if (held_)
            set(false);
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool held() const { return held_; }

private:
    bool set(bool on) const {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string path_;
    bool held_ = false;
};

} // namespace vistorn::test
