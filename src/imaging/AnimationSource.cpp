/*
 * Gives animation decoders one readAt/size interface over two kinds of bytes: an open regular file
 * read with pread, or a buffer held in memory. readAll copies a whole source into memory, up to a
 * size cap. SourceReader walks a source in order through a 64 KiB buffer. In that buffer,
 * bufferAt_ is the source offset of buffer_[0], used_ is the read point and filled_ is the valid
 * end, so position() is bufferAt_ + used_. Sources report short reads, and the reader turns these
 * into Corrupt errors.
 */
#include "imaging/AnimationSource.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistorn::imaging {

namespace {

// As for readFileBytes: no image shown here needs more.
constexpr std::uint64_t kMaxFileBytes = 4ull << 30;
// Size of each SourceReader refill; a readSome with at least this many bytes still to go bypasses
// the buffer.
constexpr std::size_t kBufferBytes = 64 * 1024;

[[noreturn]] void failOpen(const std::string& path, const std::string& why) {
    throw ImagingError(ImagingError::Kind::CannotOpen, "Cannot open \"" + path + "\": " + why);
}

[[noreturn]] void endsEarly() {
    throw ImagingError(ImagingError::Kind::Corrupt, "The file ends too early.");
}

// Read with pread rather than mapped: a file cut short under a mapping kills the process
// with SIGBUS, while a short read is only a damaged frame.
class FileSource final : public AnimationSource {
public:
    explicit FileSource(const std::string& path) {
        // O_NONBLOCK makes opening a FIFO return at once; fstat then refuses it.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            failOpen(path, std::string(std::strerror(errno)) + ".");
        struct stat info {};
        // A constructor that throws never runs the destructor, so the descriptor is closed here
        // before failOpen.
        if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd_);
            failOpen(path, "it is not a regular file.");
        }
    }
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            // EINTR is retried. An error or a zero return ends the loop, so a file cut short
            // yields a short count rather than an exception.
            const ssize_t got = ::pread(fd_, out + done, count - done, off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += std::size_t(got);
        }
        return done;
    }

    std::uint64_t size() override {
        struct stat info {};
        // A failed fstat reports 0, so readAll then returns an empty buffer.
        return ::fstat(fd_, &info) == 0 ? std::uint64_t(info.st_size) : 0;
    }

private:
    int fd_ = -1;
};

class MemorySource final : public AnimationSource {
public:
    explicit MemorySource(FileBytes bytes) : bytes_(std::move(bytes)) {}

    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        if (offset >= bytes_.size())
            return 0;
        // The count is clamped to what lies past offset: with 10 bytes, offset 8 and count 5, two
        // bytes are copied.
        const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
        std::memcpy(out, bytes_.data() + offset, n);
        return n;
    }
    std::uint64_t size() override { return bytes_.size(); }

private:
    FileBytes bytes_;
};

} // namespace

std::unique_ptr<AnimationSource> AnimationSource::fromFile(const std::string& path) {
    return std::make_unique<FileSource>(path);
}

std::unique_ptr<AnimationSource> AnimationSource::fromMemory(FileBytes bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

FileBytes AnimationSource::readAll() {
    const std::uint64_t total = size();
    if (total > kMaxFileBytes)
        throw ImagingError(ImagingError::Kind::TooLarge,
                           "The file is too large to be an image shown here.");
    FileBytes bytes(static_cast<std::size_t>(total));
    // Shrinks the buffer to what was actually read, since the file may have shrunk after size()
    // was taken.
    bytes.resize(readAt(0, bytes.data(), bytes.size()));
    return bytes;
}

SourceReader::SourceReader(AnimationSource& source, std::uint64_t from)
    : source_(source), bufferAt_(from) {}

bool SourceReader::refill() {
    // Moves the window past the consumed bytes before reading the next piece; false means nothing
    // is left at that offset.
    bufferAt_ += used_;
    used_ = 0;
    buffer_.resize(kBufferBytes);
    filled_ = source_.readAt(bufferAt_, buffer_.data(), buffer_.size());
    return filled_ > 0;
}

std::uint8_t SourceReader::u8() {
    if (used_ == filled_ && !refill())
        endsEarly();
    return buffer_[used_++];
}

std::uint16_t SourceReader::u16le() {
    const std::uint8_t low = u8();
    // The low byte is read in its own statement because C++ leaves unspecified which u8() call in
    // one expression runs first.
    return std::uint16_t(low | (u8() << 8));
}

std::uint32_t SourceReader::u32be() {
    std::uint32_t value = 0;
    // Big-endian: bytes 01 02 03 04 give 0x01020304.
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | u8();
    return value;
}

void SourceReader::skip(std::uint64_t count) {
    // A skip past the end is found by the read after it.
    seek(position() + count);
}

void SourceReader::seek(std::uint64_t target) {
    // A target inside the buffer, its end included, only moves used_. Any other target empties the
    // buffer, and the next read refills it at that offset.
    if (target >= bufferAt_ && target <= bufferAt_ + filled_) {
        used_ = std::size_t(target - bufferAt_);
        return;
    }
    bufferAt_ = target;
    used_ = filled_ = 0;
}

void SourceReader::take(std::uint8_t* out, std::size_t count) {
    if (readSome(out, count) != count)
        endsEarly();
}

std::size_t SourceReader::readSome(std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (used_ == filled_) {
            // Large reads go straight to the source, past the buffer.
            if (count - done >= kBufferBytes) {
                bufferAt_ += used_;
                used_ = filled_ = 0;
                const std::size_t got = source_.readAt(bufferAt_, out + done, count - done);
                bufferAt_ += got;
                return done + got;
            }
            if (!refill())
                break;
        }
        const std::size_t n = std::min(count - done, filled_ - used_);
        std::memcpy(out + done, buffer_.data() + used_, n);
        used_ += n;
        done += n;
    }
    return done;
}

bool SourceReader::atEnd() {
    // May refill, so it can read from the source and move the buffer window.
    return used_ == filled_ && !refill();
}

} // namespace vistorn::imaging
