/*
 * Every reading method goes through require before touching the buffer, so position stays within
 * the bytes. seek sets position directly and checks the bound itself. Multi-byte values are built
 * from single bytes, so the result does not depend on the host's byte order.
 */
#include "imaging/ByteReader.h"

#include "imaging/ImagingError.h"

namespace vistorn::imaging {

void ByteReader::require(std::size_t count) const {
    // remaining() cannot wrap because position never passes the size, and comparing against it
    // avoids adding position and count.
    if (count > remaining())
        throw ImagingError(ImagingError::Kind::Corrupt, "The file ends too early.");
}

void ByteReader::seek(std::size_t offset) {
    // An offset equal to the size is allowed: the reader then stands at the end, and the next read
    // throws.
    if (offset > bytes_.size())
        throw ImagingError(ImagingError::Kind::Corrupt, "The file points past its end.");
    position_ = offset;
}

void ByteReader::skip(std::size_t count) {
    require(count);
    position_ += count;
}

std::uint8_t ByteReader::u8() {
    require(1);
    return bytes_[position_++];
}

std::uint16_t ByteReader::u16le() {
    require(2);
    // Example: bytes 0x34 0x12 give 0x1234.
    const auto value = std::uint16_t(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

std::uint32_t ByteReader::u32le() {
    require(4);
    const std::uint32_t value =
        std::uint32_t(bytes_[position_]) | (std::uint32_t(bytes_[position_ + 1]) << 8) |
        (std::uint32_t(bytes_[position_ + 2]) << 16) | (std::uint32_t(bytes_[position_ + 3]) << 24);
    position_ += 4;
    return value;
}

std::int32_t ByteReader::i32le() {
    // The same four bytes as u32le, read as signed: 0xFFFFFFFF gives -1.
    return static_cast<std::int32_t>(u32le());
}

std::uint16_t ByteReader::u16be() {
    require(2);
    // Example: bytes 0x12 0x34 give 0x1234.
    const auto value = std::uint16_t((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return value;
}

std::uint32_t ByteReader::u32be() {
    require(4);
    const std::uint32_t value =
        (std::uint32_t(bytes_[position_]) << 24) | (std::uint32_t(bytes_[position_ + 1]) << 16) |
        (std::uint32_t(bytes_[position_ + 2]) << 8) | std::uint32_t(bytes_[position_ + 3]);
    position_ += 4;
    return value;
}

std::span<const std::uint8_t> ByteReader::take(std::size_t count) {
    require(count);
    // A view into the reader's buffer, not a copy; it stays usable only while the bytes given to
    // the constructor live.
    auto part = bytes_.subspan(position_, count);
    position_ += count;
    return part;
}

} // namespace vistorn::imaging
