#include "FifoBait.h"

#include <QFile>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn::test {

FifoBait::FifoBait(const QString& path, QByteArray content)
    : path_(QFile::encodeName(path)), content_(std::move(content)) {
    made_ = ::mkfifo(path_.constData(), 0600) == 0;
    if (!made_)
        return;
    // A reader that opens and closes again before the write must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    writer_ = std::thread([this] {
        const int fd = ::open(path_.constData(), O_WRONLY | O_CLOEXEC); // waits for a reader
        if (fd < 0)
            return;
        // Fails with EPIPE when the reader has already closed it again.
        [[maybe_unused]] const ssize_t wrote =
            ::write(fd, content_.constData(), size_t(content_.size()));
        ::close(fd);
    });
}

FifoBait::~FifoBait() {
    if (!made_)
        return;
    // Opening for reading lets the writer's open return; it writes into the pipe and ends.
    const int fd = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer_.join();
    if (fd >= 0)
        ::close(fd);
}

} // namespace vistorn::test
