/*
 * Reads and writes the PNG chunks that lie beside the pixels: text chunks, comments, colour-space
 * chunks, and a check for a complete file. walkChunks checks the signature and steps through
 * length, type, data and CRC records, stopping before any length that would overrun; the readers
 * stop it at IEND or at the first IDAT. withPngTextChunks inserts text chunks, each given a fresh
 * CRC by pngCrc, in front of the first IDAT of an encoder's output. commentChunks and commentsOf
 * turn comment strings into tEXt or iTXt chunks under the Comment keyword, and back.
 */
#include "imaging/PngChunks.h"

#include "imaging/ImagingError.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vistorn::imaging {

namespace {

// The length is given explicitly because the signature holds non-printing bytes.
constexpr std::string_view kSignature{"\x89PNG\r\n\x1A\n", 8};
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
constexpr std::string_view kCommentKeyword = "Comment";

// Big-endian; the caller must have at least four bytes from at.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
}

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

bool isTextType(std::string_view type) {
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

// start lets withPngTextChunks cut the file just before a chunk.
struct Chunk {
    std::size_t start; // offset of the length field
    std::string_view type;
    std::span<const std::uint8_t> data;
};

// Calls `visit` for each chunk until it returns false, the file ends or a length runs
// past the end.
template <typename Visitor> void walkChunks(std::span<const std::uint8_t> png, Visitor visit) {
    if (png.size() < kSignature.size() ||
        std::memcmp(png.data(), kSignature.data(), kSignature.size()) != 0)
        return;
    std::size_t position = kSignature.size();
    while (position + 12 <= png.size()) {
        const std::size_t length = be32(png, position);
        // Since position + 12 fits, this test cannot overflow and keeps the data and CRC inside
        // the file; e.g. with 100 bytes at position 33, the length may be at most 55. CRCs are not
        // checked.
        if (length > png.size() - position - 12)
            return;
        const std::string_view type(reinterpret_cast<const char*>(png.data() + position + 4), 4);
        if (!visit(Chunk{position, type, png.subspan(position + 8, length)}))
            return;
        position += 12 + length;
    }
}

// The standard CRC-32 table with the reflected polynomial PNG uses, built once on first use;
// initialising a function-local static is thread-safe in C++.
const std::array<std::uint32_t, 256>& crcTable() {
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    return table;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

} // namespace

// PNG's CRC covers a chunk's type and data, not its length.
std::uint32_t pngCrc(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes)
        crc = crcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::vector<PngTextChunk> readPngTextChunks(std::span<const std::uint8_t> png) {
    std::vector<PngTextChunk> chunks;
    walkChunks(png, [&](const Chunk& chunk) {
        if (chunk.type == "IEND")
            return false;
        if (isTextType(chunk.type)) {
            PngTextChunk text{std::string(chunk.type), {chunk.data.begin(), chunk.data.end()}};
            // Chunks whose keyword is the XMP keyword are left out; all other text chunks before
            // IEND are kept in file order.
            if (text.keyword() != kXmpKeyword)
                chunks.push_back(std::move(text));
        }
        return true;
    });
    return chunks;
}

std::vector<std::uint8_t> withPngTextChunks(std::span<const std::uint8_t> png,
                                            std::span<const PngTextChunk> chunks) {
    std::size_t insertAt = 0;
    walkChunks(png, [&](const Chunk& chunk) {
        if (chunk.type != "IDAT")
            return true;
        insertAt = chunk.start;
        return false;
    });
    // The first chunk after the signature starts at offset 8, so 0 can only mean that no IDAT was
    // found.
    if (insertAt == 0)
        throw ImagingError(ImagingError::Kind::CannotWrite,
                           "The PNG encoder returned a file without image data.");
    std::vector<std::uint8_t> out(png.begin(), png.begin() + std::ptrdiff_t(insertAt));
    for (const PngTextChunk& chunk : chunks) {
        if (!isTextType(chunk.type))
            continue;
        putBe32(out, std::uint32_t(chunk.data.size()));
        const std::size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        // The span from typeAt covers the type and data just appended, as the CRC requires.
        putBe32(out, pngCrc(std::span(out).subspan(typeAt)));
    }
    out.insert(out.end(), png.begin() + std::ptrdiff_t(insertAt), png.end());
    return out;
}

std::vector<PngTextChunk> commentChunks(std::span<const std::string> comments) {
    std::vector<PngTextChunk> chunks;
    for (const std::string& comment : comments) {
        const bool ascii = isAscii(comment);
        // tEXt carries only Latin-1 text, so non-ASCII UTF-8 goes into iTXt: "café" becomes
        // "Comment\0" + four zero bytes + "café".
        PngTextChunk chunk{ascii ? "tEXt" : "iTXt",
                           {kCommentKeyword.begin(), kCommentKeyword.end()}};
        chunk.data.push_back(0);
        if (!ascii) // not compressed, no language, no translated keyword
            chunk.data.insert(chunk.data.end(), {0, 0, 0, 0});
        chunk.data.insert(chunk.data.end(), comment.begin(), comment.end());
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::vector<std::string> commentsOf(std::span<const PngTextChunk> chunks) {
    std::vector<std::string> comments;
    for (const PngTextChunk& chunk : chunks) {
        if (chunk.keyword() != kCommentKeyword)
            continue;
        const auto& data = chunk.data;
        // Text starts after "Comment" and its NUL, at offset 8.
        std::size_t textAt = kCommentKeyword.size() + 1;
        if (chunk.type == "iTXt") {
            // keyword NUL, compressed flag, method, language NUL, translated keyword NUL
            if (data.size() < textAt + 2 || data[textAt] != 0)
                continue;
            const auto language =
                std::find(data.begin() + std::ptrdiff_t(textAt + 2), data.end(), std::uint8_t(0));
            const auto translated = std::find(language == data.end() ? data.end() : language + 1,
                                              data.end(), std::uint8_t(0));
            if (translated == data.end())
                continue;
            // For the chunk commentChunks writes: flag at 8, method at 9, language NUL at 10,
            // translated NUL at 11, and text from 12.
            textAt = std::size_t(translated - data.begin()) + 1;
        } else if (chunk.type != "tEXt") {
            continue; // compressed
        }
        // textAt equal to the size gives an empty comment; a larger textAt is skipped.
        if (textAt <= data.size())
            comments.emplace_back(data.begin() + std::ptrdiff_t(textAt), data.end());
    }
    return comments;
}

PngColourChunks readPngColourChunks(std::span<const std::uint8_t> png) {
    PngColourChunks found;
    walkChunks(png, [&](const Chunk& chunk) {
        if (chunk.type == "IDAT")
            return false; // colour chunks come before the image data or not at all
        if (chunk.type == "iCCP")
            found.iccp = true;
        else if (chunk.type == "sRGB")
            found.srgb = true;
        else if (chunk.type == "gAMA" && chunk.data.size() == 4)
            found.gamma = be32(chunk.data, 0);
        else if (chunk.type == "cHRM" && chunk.data.size() == 32) {
            found.hasChromaticities = true;
            for (std::size_t i = 0; i < 8; ++i)
                found.chromaticities[i] = be32(chunk.data, 4 * i);
        }
        return true;
    });
    return found;
}

// Starts after the signature without checking it, and follows lengths until it finds an IEND whose
// 12-byte record fits in the bytes; otherwise the file counts as cut short.
void requireCompletePng(std::span<const std::uint8_t> png) {
    std::size_t position = 8;
    while (position + 12 <= png.size()) {
        const std::size_t length = (std::size_t(png[position]) << 24) |
                                   (std::size_t(png[position + 1]) << 16) |
                                   (std::size_t(png[position + 2]) << 8) | png[position + 3];
        if (std::memcmp(png.data() + position + 4, "IEND", 4) == 0)
            return;
        position += 12 + length;
    }
    throw ImagingError(ImagingError::Kind::Corrupt, "The PNG file is incomplete.");
}

} // namespace vistorn::imaging
