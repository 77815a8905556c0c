#include "imaging/TakenDate.h"

#include "imaging/ByteReader.h"
#include "imaging/FileBytes.h"
#include "imaging/FileDescriptor.h"
#include "imaging/ImagingError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace vistorn::imaging {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Span = std::span<const std::uint8_t>;

// The first read: the dates of a camera's EXIF block lie within its first kilobytes.
constexpr std::size_t kFirstRead = 16 * 1024;
// The most a later read takes: an EXIF block fills one JPEG marker segment at most.
constexpr std::size_t kMostRead = 64 * 1024;
// A HEIF file's item list larger than this is not read.
constexpr std::uint64_t kMostMeta = 1 << 20;
// How far into a JPEG or PNG the block is looked for, and how many blocks are stepped over
// on the way: a picture's data comes after it, so a long walk finds nothing.
constexpr std::uint64_t kFarthest = 1 << 20;
constexpr int kMostSteps = 64;

bool startsWith(Span bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

constexpr std::string_view kExifHeader{"Exif\0\0", 6};

std::uint32_t bigEndian32(Span at) {
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) |
           (std::uint32_t(at[2]) << 8) | at[3];
}

std::uint32_t littleEndian32(Span at) {
    return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
           (std::uint32_t(at[3]) << 24);
}

// A block that is EXIF with or without its "Exif\0\0" header (PNG, WebP and HEIF files store
// the TIFF structure alone).
std::optional<ExifDate> exifDate(Span block) {
    if (startsWith(block, kExifHeader))
        return readExifDate(block);
    Bytes exif(kExifHeader.begin(), kExifHeader.end());
    exif.insert(exif.end(), block.begin(), block.end());
    return readExifDate(exif);
}

// Pieces of one file, each read by one pread where it is asked for, the last one kept.
class HeadFile {
public:
    explicit HeadFile(const std::string& path) : file_(openRegularFile(path, &size_)) {
        // Only the pieces asked for: the kernel's read-ahead would fetch several times as
        // much of every file of a folder.
        ::posix_fadvise(file_.get(), 0, 0, POSIX_FADV_RANDOM);
    }

    // `count` bytes from `offset`, fewer at the end of the file or on a read error: from the
    // piece kept when it holds them, else read afresh (at least kFirstRead of them).
    Span piece(std::uint64_t offset, std::size_t count) {
        if (held(offset, count).size() < count) {
            kept_ = read(offset, std::max(count, kFirstRead));
            keptAt_ = offset;
        }
        return held(offset, count);
    }

    // What the kept piece holds of those bytes, without reading.
    Span held(std::uint64_t offset, std::size_t count) const {
        if (offset < keptAt_ || offset - keptAt_ > kept_.size())
            return {};
        const std::size_t from = std::size_t(offset - keptAt_);
        return Span(kept_).subspan(from, std::min(count, kept_.size() - from));
    }

    std::uint64_t size() const { return size_; }

private:
    Bytes read(std::uint64_t offset, std::size_t count) const {
        if (offset >= size_)
            return {};
        Bytes bytes(std::size_t(std::min<std::uint64_t>(count, size_ - offset)));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::pread(file_.get(), bytes.data() + done, bytes.size() - done,
                                        off_t(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break; // shrunk meanwhile, or unreadable: what there is
            done += std::size_t(got);
        }
        bytes.resize(done);
        return bytes;
    }

    std::uint64_t size_ = 0; // set while file_ is opened, so declared before it
    FileDescriptor file_;
    Bytes kept_;
    std::uint64_t keptAt_ = 0;
};

// The APP1 EXIF block among the marker segments of the JPEG at `jpeg` in the file, before
// its first scan. Most often the date lies in the part of the block already read; the whole
// block is read only when it does not.
std::optional<ExifDate> jpegDate(HeadFile& file, std::uint64_t jpeg) {
    const Span start = file.piece(jpeg, 2);
    if (start.size() < 2 || start[0] != 0xFF || start[1] != 0xD8)
        return std::nullopt;
    std::uint64_t at = jpeg + 2;
    for (int step = 0; step < kMostSteps && at - jpeg < kFarthest; ++step) {
        const Span marker = file.piece(at, 4);
        if (marker.size() < 4 || marker[0] != 0xFF)
            return std::nullopt;
        const std::uint8_t code = marker[1];
        if (code == 0xFF) { // a fill byte before the marker
            ++at;
            continue;
        }
        if (code == 0xDA || code == 0xD9) // the picture's data, or its end: no EXIF before it
            return std::nullopt;
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) { // markers without a length
            at += 2;
            continue;
        }
        const std::size_t length = std::size_t(marker[2] << 8 | marker[3]);
        if (length < 2)
            return std::nullopt;
        const std::uint64_t payload = at + 4;
        const std::size_t size = length - 2;
        if (code == 0xE1) {
            Span block = file.held(payload, size);
            if (block.size() < kExifHeader.size())
                block = file.piece(payload, size);
            if (startsWith(block, kExifHeader)) {
                if (auto date = readExifDate(block))
                    return date;
                return block.size() < size ? readExifDate(file.piece(payload, size)) : std::nullopt;
            }
        }
        at = payload + size;
    }
    return std::nullopt;
}

// The eXIf chunk of a PNG, looked for up to the image data.
std::optional<ExifDate> pngDate(HeadFile& file) {
    std::uint64_t at = 8;
    for (int step = 0; step < kMostSteps && at < kFarthest; ++step) {
        const Span chunk = file.piece(at, 8);
        if (chunk.size() < 8)
            return std::nullopt;
        const std::uint32_t length = bigEndian32(chunk);
        const Span type = chunk.subspan(4, 4);
        if (startsWith(type, "IDAT") || startsWith(type, "IEND"))
            return std::nullopt;
        if (startsWith(type, "eXIf"))
            return exifDate(file.piece(at + 8, std::min<std::size_t>(length, kMostRead)));
        at += 12 + std::uint64_t(length);
    }
    return std::nullopt;
}

// The EXIF chunk of an extended WebP, which says in its first chunk whether it has one; it
// usually follows the picture, whose chunk is stepped over.
std::optional<ExifDate> webpDate(HeadFile& file) {
    const Span head = file.piece(0, 21);
    if (head.size() < 21 || !startsWith(head.subspan(12), "VP8X") || !(head[20] & 0x08))
        return std::nullopt;
    std::uint64_t at = 12;
    for (int step = 0; step < kMostSteps; ++step) {
        const Span chunk = file.piece(at, 8);
        if (chunk.size() < 8)
            return std::nullopt;
        const std::uint32_t size = littleEndian32(chunk.subspan(4));
        if (startsWith(chunk, "EXIF"))
            return exifDate(file.piece(at + 8, std::min<std::size_t>(size, kMostRead)));
        at += 8 + std::uint64_t(size) + (size & 1);
    }
    return std::nullopt;
}

std::uint64_t sizedNumber(ByteReader& reader, int bytes) {
    switch (bytes) {
    case 0:
        return 0;
    case 4:
        return reader.u32be();
    case 8: {
        const std::uint64_t high = reader.u32be();
        return high << 32 | reader.u32be();
    }
    default:
        throw ImagingError(ImagingError::Kind::Corrupt, "A HEIF item location is damaged.");
    }
}

// Where a HEIF file's Exif item lies: the item named "Exif" in 'iinf', its first extent in
// 'iloc'. Nothing for an item built from other items or kept in the item list itself.
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

std::optional<std::uint32_t> exifItemId(Span iinf) {
    ByteReader reader(iinf);
    const std::uint8_t version = reader.u8();
    reader.skip(3);
    const std::uint32_t count = version == 0 ? reader.u16be() : reader.u32be();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = reader.u32be();
        const Span type = reader.take(4);
        if (size < 8)
            return std::nullopt;
        ByteReader entry(reader.take(size - 8));
        if (!startsWith(type, "infe"))
            continue;
        const std::uint8_t entryVersion = entry.u8();
        entry.skip(3);
        if (entryVersion < 2)
            continue;
        const std::uint32_t id = entryVersion == 2 ? entry.u16be() : entry.u32be();
        entry.skip(2); // protection index
        if (startsWith(entry.take(4), "Exif"))
            return id;
    }
    return std::nullopt;
}

std::optional<Extent> itemExtent(Span iloc, std::uint32_t item) {
    ByteReader reader(iloc);
    const std::uint8_t version = reader.u8();
    reader.skip(3);
    const std::uint8_t sizes = reader.u8();
    const std::uint8_t more = reader.u8();
    const bool methods = version == 1 || version == 2;
    const int indexSize = methods ? more & 15 : 0;
    const std::uint32_t count = version < 2 ? reader.u16be() : reader.u32be();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = version < 2 ? reader.u16be() : reader.u32be();
        const int method = methods ? reader.u16be() & 15 : 0;
        reader.skip(2); // data reference
        const std::uint64_t base = sizedNumber(reader, more >> 4);
        const std::uint16_t extents = reader.u16be();
        std::optional<Extent> first;
        for (std::uint16_t e = 0; e < extents; ++e) {
            sizedNumber(reader, indexSize);
            const std::uint64_t offset = sizedNumber(reader, sizes >> 4);
            const std::uint64_t length = sizedNumber(reader, sizes & 15);
            if (e == 0)
                first = Extent{base + offset, length};
        }
        if (id == item)
            return method == 0 ? first : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Extent> exifLocation(Span meta) {
    ByteReader reader(meta);
    reader.skip(4); // 'meta' is a full box: version and flags before its children
    Span iinf;
    Span iloc;
    while (reader.remaining() >= 8) {
        const std::uint32_t size = reader.u32be();
        const Span type = reader.take(4);
        if (size < 8)
            break;
        const Span body = reader.take(size - 8);
        if (startsWith(type, "iinf"))
            iinf = body;
        else if (startsWith(type, "iloc"))
            iloc = body;
    }
    const std::optional<std::uint32_t> item = iinf.empty() ? std::nullopt : exifItemId(iinf);
    return item && !iloc.empty() ? itemExtent(iloc, *item) : std::nullopt;
}

// A HEIF or AVIF file's Exif item: its item list in the top-level 'meta' box, which comes
// before the pictures, points at it. The item begins with the offset of its TIFF header.
std::optional<ExifDate> heifDate(HeadFile& file) {
    std::uint64_t at = 0;
    for (int step = 0; step < kMostSteps; ++step) {
        const Span box = file.piece(at, 16);
        if (box.size() < 8)
            return std::nullopt;
        std::uint64_t size = bigEndian32(box);
        std::uint64_t header = 8;
        if (size == 1 && box.size() >= 16) {
            size = std::uint64_t(bigEndian32(box.subspan(8))) << 32 | bigEndian32(box.subspan(12));
            header = 16;
        } else if (size == 0) {
            size = file.size() - at;
        }
        if (size < header)
            return std::nullopt;
        if (startsWith(box.subspan(4), "meta")) {
            if (size > kMostMeta)
                return std::nullopt;
            const std::optional<Extent> exif =
                exifLocation(file.piece(at + header, std::size_t(size - header)));
            if (!exif || exif->length < 4)
                return std::nullopt;
            const Span item = file.piece(
                exif->offset, std::size_t(std::min<std::uint64_t>(exif->length, kMostRead)));
            if (item.size() < 4 || bigEndian32(item) > item.size() - 4)
                return std::nullopt;
            return exifDate(item.subspan(4 + bigEndian32(item)));
        }
        at += size;
    }
    return std::nullopt;
}

bool isTiffLike(Span head) {
    // TIFF in either byte order, and the raw files built the same way with their own mark
    // (Olympus, Panasonic).
    for (const char* mark : {"II*\0", "MM\0*", "IIRO", "IIRS", "MMOR", "IIU\0"})
        if (startsWith(head, std::string_view(mark, 4)))
            return true;
    return false;
}

} // namespace

std::optional<ExifDate> readTakenDate(const std::string& path) {
    try {
        HeadFile file(path);
        const Span head = file.piece(0, kFirstRead);
        if (startsWith(head, "\xFF\xD8\xFF"))
            return jpegDate(file, 0);
        if (startsWith(head, "\x89PNG\r\n\x1A\n"))
            return pngDate(file);
        if (startsWith(head, "RIFF") && head.size() >= 12 && startsWith(head.subspan(8), "WEBP"))
            return webpDate(file);
        if (head.size() >= 8 && startsWith(head.subspan(4), "ftyp"))
            return heifDate(file);
        if (isTiffLike(head))
            return exifDate(head);
        // A Fujifilm raw file carries a whole camera JPEG, whose place its header gives.
        if (startsWith(head, "FUJIFILMCCD-RAW") && head.size() >= 88)
            return jpegDate(file, bigEndian32(head.subspan(84)));
        return std::nullopt;
    } catch (const ImagingError&) {
        return std::nullopt; // unreadable, no regular file, or damaged boxes
    }
}

} // namespace vistorn::imaging
