/*
 * Collects encoder output in a growing byte vector. Each multi-byte field is split into bytes
 * lowest first, so the output is little-endian whatever the host. Values known only later, such as
 * a file size, are written as zero and then overwritten through patchU32le.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vistorn::imaging {

// Appends little- and big-endian fields for the hand-written encoders.
class ByteWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    void u16le(std::uint16_t value) {
        // Low byte first: 0x1234 becomes 0x34 0x12.
        u8(std::uint8_t(value));
        u8(std::uint8_t(value >> 8));
    }
    void u32le(std::uint32_t value) {
        u16le(std::uint16_t(value));
        u16le(std::uint16_t(value >> 16));
    }
    void bytes(std::span<const std::uint8_t> data) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    std::size_t size() const noexcept { return bytes_.size(); }
    // No bounds check: offset + 4 must not exceed size(), so the placeholder must already have
    // been written.
    void patchU32le(std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_[offset + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    }
    // The bytes are moved out, not copied.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace vistorn::imaging
