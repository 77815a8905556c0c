/*
 * Reads one data file into memory in a single call and tells a missing file apart from one that is
 * not regular or could not be read, keeping the system's reason as text.
 */
#include "text/DataFile.h"

#include "platform/NativeNames.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn {

namespace {

// Settings, help and cache lists are small; anything beyond this is not one of them.
constexpr qint64 kMaxDataFileBytes = qint64(256) << 20;

DataFile failure(DataFile::Status status, const QString& why) {
    DataFile result;
    result.status = status;
    result.error = why;
    return result;
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

DataFile ReadDataFile(const QString& fileName) {
    const QByteArray native = platform::nativeName(fileName);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // A missing file, or a path that runs through something that is not a folder, returns the
        // default DataFile: status Missing, no bytes and no error text.
        if (error == ENOENT || error == ENOTDIR)
            return {};
        return failure(DataFile::Failed, systemError(error));
    }
    // Closes the descriptor on every return below, failures included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return failure(DataFile::Failed, systemError(errno));
    if (!S_ISREG(info.st_mode))
        return failure(DataFile::NotAFile, QStringLiteral("it is not a regular file"));
    if (info.st_size > kMaxDataFileBytes)
        return failure(DataFile::Failed, QStringLiteral("it is too large"));

    DataFile result;
    result.status = DataFile::Read;
    // The buffer is sized from fstat, so bytes added to the file after that call are not read.
    result.bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    while (done < result.bytes.size()) {
        const ssize_t got =
            ::read(fd, result.bytes.data() + done, size_t(result.bytes.size() - done));
        // A read broken by a signal is retried, not reported.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure(DataFile::Failed, systemError(errno));
        if (got == 0)
            break; // the file shrank while it was read
        done += qsizetype(got);
    }
    // Drops the unread tail when the file shrank: 100 bytes seen by fstat and 60 read keeps 60.
    result.bytes.truncate(done);
    return result;
}

} // namespace vistorn
