#pragma once
// Where an animation decoder reads its bytes: a file read a piece at a time as frames are
// decoded, or bytes already in memory (tests and fuzzing). Internal to the animation engine.

#include "imaging/FileBytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vistorn::imaging {

class AnimationSource {
public:
    // Opens a regular file, or throws ImagingError(CannotOpen).
    static std::unique_ptr<AnimationSource> fromFile(const std::string& path);
    static std::unique_ptr<AnimationSource> fromMemory(FileBytes bytes);
    virtual ~AnimationSource() = default;

    // Copies up to `count` bytes from `offset`; fewer, or none, where the data ends. A file
    // cut short or unreadable while it plays reads as ending there.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) = 0;
    // The size now: a file may have changed since it was opened.
    virtual std::uint64_t size() = 0;
    // All of it, for the formats whose library must see the whole file.
    FileBytes readAll();
};

// Reads a source in order through a buffer, for structure walks and for giflib, which asks
// for a few bytes at a time. Reading past the end throws ImagingError(Corrupt), as
// ByteReader does.
class SourceReader {
public:
    explicit SourceReader(AnimationSource& source, std::uint64_t from = 0);

    std::uint8_t u8();
    std::uint16_t u16le();
    std::uint32_t u32be();
    void skip(std::uint64_t count); // past the end, the next read throws
    // Fills `out` with `count` bytes, or throws when the data ends first.
    void take(std::uint8_t* out, std::size_t count);
    // As many of `count` bytes as there are; how many.
    std::size_t readSome(std::uint8_t* out, std::size_t count);
    bool atEnd();
    std::uint64_t position() const noexcept { return bufferAt_ + used_; }
    void seek(std::uint64_t position);

private:
    bool refill();

    AnimationSource& source_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t bufferAt_ = 0; // where buffer_[0] lies in the source
    std::size_t filled_ = 0;
    std::size_t used_ = 0;
};

} // namespace vistorn::imaging
