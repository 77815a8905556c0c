#pragma once
// What the header of an image file in one of the formats decoded here tells of its picture,
// read without decoding it: a 300 KB run-length file may hold a picture of hundreds of
// megabytes, and its size is what a memory budget needs.

#include "imaging/FormatSniffer.h"

#include <cstdint>
#include <optional>
#include <span>

namespace vistorn::imaging {

struct HeaderFacts {
    int width = 0;
    int height = 0;
    int depth = 0; // bits per pixel as stored, as the decoder reports it
};

// The facts of a BMP, PCX, DCX (its first page), TGA or WBMP file from its first bytes;
// nothing for other formats, for an icon, or when the bytes hold no such header.
std::optional<HeaderFacts> readHeaderFacts(std::span<const std::uint8_t> bytes, ImageFormat format);

} // namespace vistorn::imaging
