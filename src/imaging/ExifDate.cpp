/*
 * Pulls the capture date out of an EXIF block without any library. readExifDate checks the
 * six-byte header and hands the rest to Tiff, whose offsets all count from the TIFF start just
 * after that header. readByteOrder must run first, because u16 and u32 read little-endian until it
 * sets bigEndian_. The first IFD is searched for the EXIF pointer and that sub-IFD for
 * DateTimeOriginal, with DateTime in the first IFD as the fallback.
 */
#include "imaging/ExifDate.h"

#include <cstring>

namespace vistorn::imaging {

namespace {

constexpr std::uint16_t kDateTime = 0x0132;
constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kLong = 4;

// The TIFF structure inside an EXIF block, every read checked against its end.
class Tiff {
public:
    explicit Tiff(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool readByteOrder() {
        if (bytes_.size() < 8)
            return false;
        // 'MM' means big-endian and 'II' little-endian; any other pair refuses the block.
        bigEndian_ = bytes_[0] == 'M' && bytes_[1] == 'M';
        return bigEndian_ || (bytes_[0] == 'I' && bytes_[1] == 'I');
    }
    bool fits(std::size_t at, std::size_t count) const {
        // Written as a subtraction, so a huge `at` or `count` cannot wrap around; at == size with
        // count 0 still fits.
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    std::uint16_t u16(std::size_t at) const {
        return bigEndian_ ? std::uint16_t((bytes_[at] << 8) | bytes_[at + 1])
                          : std::uint16_t(bytes_[at] | (bytes_[at + 1] << 8));
    }
    std::uint32_t u32(std::size_t at) const {
        return bigEndian_ ? (std::uint32_t(u16(at)) << 16) | u16(at + 2)
                          : std::uint32_t(u16(at)) | (std::uint32_t(u16(at + 2)) << 16);
    }

    // The entry of `tag` in the IFD at `ifd`: where its 12 bytes start.
    std::optional<std::size_t> find(std::size_t ifd, std::uint16_t tag) const {
        if (!fits(ifd, 2))
            return std::nullopt;
        const std::size_t count = u16(ifd);
        // The entry count comes from the data, so each 12-byte entry is checked before it is read;
        // an IFD that claims more entries than fit ends the search.
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd + 2 + i * 12;
            if (!fits(entry, 12))
                return std::nullopt;
            if (u16(entry) == tag)
                return entry;
        }
        return std::nullopt;
    }

    // A date tag's value: 20 ASCII bytes, always stored away from the entry.
    std::optional<ExifDate> date(std::size_t ifd, std::uint16_t tag) const {
        const auto entry = find(ifd, tag);
        // The entry must be of ASCII type with a count of at least 19, the length of the date text
        // without its terminator.
        if (!entry || u16(*entry + 2) != kAscii || u32(*entry + 4) < 19)
            return std::nullopt;
        const std::size_t at = u32(*entry + 8);
        if (!fits(at, 19))
            return std::nullopt;
        return parse(reinterpret_cast<const char*>(bytes_.data() + at));
    }

    std::optional<std::size_t> exifIfd(std::size_t ifd) const {
        const auto entry = find(ifd, kExifPointer);
        if (!entry || u16(*entry + 2) != kLong)
            return std::nullopt;
        // The offset is returned unchecked; find() checks it when the sub-IFD is searched.
        return u32(*entry + 8);
    }

private:
    // "YYYY:MM:DD HH:MM:SS"; blanks or zeros for an unknown date count as none.
    static std::optional<ExifDate> parse(const char* text) {
        int fields[6] = {};
        constexpr int kStarts[6] = {0, 5, 8, 11, 14, 17};
        constexpr int kWidths[6] = {4, 2, 2, 2, 2, 2};
        for (int f = 0; f < 6; ++f) {
            for (int i = 0; i < kWidths[f]; ++i) {
                // Digits are read at offsets 0–3, 5–6, 8–9, 11–12, 14–15 and 17–18; the separator
                // bytes between them are never looked at, and any non-digit, a blank included,
                // makes the date none.
                const char c = text[kStarts[f] + i];
                if (c < '0' || c > '9')
                    return std::nullopt;
                fields[f] = fields[f] * 10 + (c - '0');
            }
        }
        const ExifDate date{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
        // An all-zero date fails the year test, so it counts as none; a second of 60 is let
        // through for a leap second.
        if (date.year < 1800 || date.month < 1 || date.month > 12 || date.day < 1 ||
            date.day > 31 || date.hour > 23 || date.minute > 59 || date.second > 60)
            return std::nullopt;
        return date;
    }

    std::span<const std::uint8_t> bytes_;
    bool bigEndian_ = false;
};

} // namespace

std::optional<ExifDate> readExifDate(std::span<const std::uint8_t> exif) {
    static constexpr std::uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (exif.size() < sizeof kHeader || std::memcmp(exif.data(), kHeader, sizeof kHeader) != 0)
        return std::nullopt;
    Tiff reader(exif.subspan(sizeof kHeader));
    if (!reader.readByteOrder())
        return std::nullopt;
    // Bytes 4–7 of the TIFF header hold the offset of the first IFD.
    const std::size_t first = reader.u32(4);
    // A missing sub-IFD or an invalid DateTimeOriginal falls through to DateTime.
    if (const auto sub = reader.exifIfd(first))
        if (auto taken = reader.date(*sub, kDateTimeOriginal))
            return taken;
    return reader.date(first, kDateTime);
}

} // namespace vistorn::imaging
