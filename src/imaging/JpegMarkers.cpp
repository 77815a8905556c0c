/*
 * Walks a JPEG's marker segments up to the first scan and reads or patches the metadata blocks
 * they carry. walkSegments is the shared walker: readJpegMetadata, hasAdobeMarker and
 * writeJpegFileOrientation each pass it a lambda that sees one segment at a time. ICC chunks are
 * joined in sequence order, while Photoshop blocks are joined in file order. Both orientation
 * functions rely on findOrientation to locate the two value bytes, and writing only overwrites
 * those bytes, so no block changes length. splitPhotoshopBlock undoes the APP13 joining, and
 * isProgressiveJpeg runs its own scan.
 */
#include "imaging/JpegMarkers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

namespace vistorn::imaging {

namespace {

// The explicit lengths keep the trailing NUL bytes in each header; a plain literal would end at
// the first NUL.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kXmpHeader{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kIccHeader{"ICC_PROFILE\0", 12};
constexpr std::string_view kPhotoshopHeader{"Photoshop 3.0\0", 14};
constexpr std::uint8_t kApp13 = 0xED;
constexpr std::uint8_t kComment = 0xFE;
constexpr std::uint16_t kOrientationTag = 0x0112;

// payloadOffset indexes the whole file just past the two length bytes, and payloadLength excludes
// those bytes.
struct Segment {
    std::uint8_t marker;
    std::size_t payloadOffset;
    std::size_t payloadLength;
};

bool hasPrefix(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Calls `visit` for every marker segment before the first scan.
template <typename Visitor> void walkSegments(std::span<const std::uint8_t> jpeg, Visitor visit) {
    // Without the FF D8 start marker nothing is visited.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        return;
    std::size_t position = 2;
    while (position + 4 <= jpeg.size()) {
        if (jpeg[position] != 0xFF)
            return;
        const std::uint8_t marker = jpeg[position + 1];
        // With FF FF, the walk advances one byte so that the next FF is tried as the marker's
        // prefix.
        if (marker == 0xFF) { // fill byte
            ++position;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return;
        // The big-endian length counts its own two bytes. For example, FF E1 00 10 at position p
        // gives length 16, a 14-byte payload at p+4, and the next marker at p+18.
        const std::size_t length = (std::size_t(jpeg[position + 2]) << 8) | jpeg[position + 3];
        // A length under 2 or one running past the buffer ends the walk; segments already visited
        // stay seen.
        if (length < 2 || position + 2 + length > jpeg.size())
            return;
        visit(Segment{marker, position + 4, length - 2});
        position += 2 + length;
    }
}

// Where the orientation value sits inside an EXIF block, if it has one.
struct TiffField {
    std::size_t offset;
    bool bigEndian;
};

std::optional<TiffField> findOrientation(std::span<const std::uint8_t> exif) {
    if (!hasPrefix(exif, kExifHeader))
        return std::nullopt;
    // TIFF offsets count from here, after the six-byte EXIF header.
    const auto tiff = exif.subspan(kExifHeader.size());
    if (tiff.size() < 8)
        return std::nullopt;
    bool bigEndian = false;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (!(tiff[0] == 'I' && tiff[1] == 'I'))
        return std::nullopt;
    auto u16 = [&](std::size_t at) {
        return bigEndian ? std::uint16_t((tiff[at] << 8) | tiff[at + 1])
                         : std::uint16_t(tiff[at] | (tiff[at + 1] << 8));
    };
    auto u32 = [&](std::size_t at) {
        return bigEndian ? (std::uint32_t(u16(at)) << 16) | u16(at + 2)
                         : std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16);
    };
    // Only the first IFD, whose offset sits at byte 4, is searched.
    const std::size_t ifd = u32(4);
    if (ifd + 2 > tiff.size())
        return std::nullopt;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count; ++i) {
        // Each entry is 12 bytes: tag, type, count, value. Orientation must be type 3 with count
        // 1; its value is at entry+8. The returned offset adds the EXIF header so that callers can
        // index the whole block.
        const std::size_t entry = ifd + 2 + i * 12;
        if (entry + 12 > tiff.size())
            return std::nullopt;
        if (u16(entry) == kOrientationTag && u16(entry + 2) == 3 && u32(entry + 4) == 1)
            return TiffField{kExifHeader.size() + entry + 8, bigEndian};
    }
    return std::nullopt;
}

} // namespace

std::vector<std::vector<std::uint8_t>> splitPhotoshopBlock(std::span<const std::uint8_t> iptc) {
    std::vector<std::vector<std::uint8_t>> markers;
    if (!hasPrefix(iptc, kPhotoshopHeader))
        return markers;
    const auto body = iptc.subspan(kPhotoshopHeader.size());
    // This gives 65533 − 14 = 65519 body bytes per marker.
    const std::size_t room = kMaxJpegMarkerPayload - kPhotoshopHeader.size();
    // The empty() test still yields one header-only marker for an empty body. A body of 70000
    // bytes gives two pieces, of 65519 and 4481 bytes.
    for (std::size_t at = 0; at < body.size() || markers.empty(); at += room) {
        auto& marker = markers.emplace_back(kPhotoshopHeader.begin(), kPhotoshopHeader.end());
        const auto piece = body.subspan(at, std::min(room, body.size() - at));
        marker.insert(marker.end(), piece.begin(), piece.end());
    }
    return markers;
}

Metadata readJpegMetadata(std::span<const std::uint8_t> jpeg) {
    Metadata metadata;
    // Chunks are keyed by their sequence byte, so they join in order whatever the file order;
    // emplace keeps the first chunk of a duplicate number. The sequence byte and count byte are
    // skipped (+2).
    std::map<int, std::span<const std::uint8_t>> iccChunks;
    walkSegments(jpeg, [&](const Segment& segment) {
        const auto payload = jpeg.subspan(segment.payloadOffset, segment.payloadLength);
        // Only the first EXIF and the first XMP block are kept. EXIF keeps its header because
        // readExifOrientation expects it; XMP drops its header.
        if (segment.marker == 0xE1 && metadata.exif.empty() && hasPrefix(payload, kExifHeader))
            metadata.exif.assign(payload.begin(), payload.end());
        else if (segment.marker == 0xE1 && metadata.xmp.empty() && hasPrefix(payload, kXmpHeader))
            metadata.xmp.assign(payload.begin() + kXmpHeader.size(), payload.end());
        else if (segment.marker == 0xE2 && hasPrefix(payload, kIccHeader) &&
                 payload.size() > kIccHeader.size() + 2)
            iccChunks.emplace(payload[kIccHeader.size()], payload.subspan(kIccHeader.size() + 2));
        else if (segment.marker == kApp13 && hasPrefix(payload, kPhotoshopHeader))
            // A block too large for one marker continues in the next, header repeated.
            metadata.iptc.insert(metadata.iptc.end(),
                                 payload.begin() + (metadata.iptc.empty()
                                                        ? 0
                                                        : std::ptrdiff_t(kPhotoshopHeader.size())),
                                 payload.end());
        else if (segment.marker == kComment)
            metadata.comments.emplace_back(payload.begin(), payload.end());
    });
    for (const auto& [sequence, chunk] : iccChunks)
        metadata.icc.insert(metadata.icc.end(), chunk.begin(), chunk.end());
    return metadata;
}

bool hasAdobeMarker(std::span<const std::uint8_t> jpeg) {
    // Once found is true it stays true, although the walk goes on.
    bool found = false;
    walkSegments(jpeg, [&](const Segment& segment) {
        found = found ||
                (segment.marker == 0xEE &&
                 hasPrefix(jpeg.subspan(segment.payloadOffset, segment.payloadLength), "Adobe"));
    });
    return found;
}

int readExifOrientation(std::span<const std::uint8_t> exif) {
    const auto field = findOrientation(exif);
    if (!field)
        return 1;
    // The value is read in the block's byte order, and anything outside 1..8 reads as 1.
    const int value = field->bigEndian ? (exif[field->offset] << 8) | exif[field->offset + 1]
                                       : exif[field->offset] | (exif[field->offset + 1] << 8);
    return value >= 1 && value <= 8 ? value : 1;
}

bool writeExifOrientation(std::span<std::uint8_t> exif, int orientation) {
    const auto field = findOrientation(exif);
    if (!field)
        return false;
    // These are the bytes of a 16-bit value, stored in the block's byte order.
    const auto high = std::uint8_t(orientation >> 8);
    const auto low = std::uint8_t(orientation & 0xFF);
    exif[field->offset] = field->bigEndian ? high : low;
    exif[field->offset + 1] = field->bigEndian ? low : high;
    return true;
}

bool writeJpegFileOrientation(std::span<std::uint8_t> jpeg, int orientation) {
    bool written = false;
    walkSegments(jpeg, [&](const Segment& segment) {
        auto payload = jpeg.subspan(segment.payloadOffset, segment.payloadLength);
        // If the first EXIF block has no orientation tag, later EXIF blocks are tried.
        if (!written && segment.marker == 0xE1 && hasPrefix(payload, kExifHeader))
            written = writeExifOrientation(payload, orientation);
    });
    return written;
}

bool isProgressiveJpeg(std::span<const std::uint8_t> jpeg) {
    // The first frame marker tells: SOF2, SOF6, SOF10 and SOF14 are progressive.
    std::size_t at = 2;
    // Assumes the first two bytes are the start marker and skips segments by length without
    // handling fill bytes.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        // C4, C8 and CC share the range but are not frame markers. The low two bits equal 2 only
        // for C2, C6, CA and CE; for example, C0 & 3 = 0.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return (marker & 3) == 2;
        at += 2 + ((std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3]);
    }
    return true; // unknown: let the one-pass decoder handle it
}

} // namespace vistorn::imaging
