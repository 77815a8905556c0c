#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vistorn::imaging {

// Bounds-checked reading of little- and big-endian fields for the hand-written decoders.
// Every read past the end throws ImagingError(Corrupt), so a truncated file can never make
// a decoder read outside its buffer.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const noexcept { return bytes_.size(); }
    std::size_t position() const noexcept { return position_; }
    std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    void seek(std::size_t offset);
    void skip(std::size_t count);

    std::uint8_t u8();
    std::uint16_t u16le();
    std::uint32_t u32le();
    std::int32_t i32le();
    std::uint16_t u16be();
    std::uint32_t u32be();
    // `count` bytes from the current position, which then moves past them.
    std::span<const std::uint8_t> take(std::size_t count);

private:
    void require(std::size_t count) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace vistorn::imaging
