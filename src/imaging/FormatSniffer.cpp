/*
 * Decides which decoder a file goes to, from its first bytes and its extension. formatBySignature
 * tests formats that carry a fixed signature in a set order, and sniffFormat weighs its answer
 * against formatFromExtension, which looks the extension up in kExtensions. Formats whose headers
 * have no signature are tested only after both. The same table feeds readableExtensions and
 * isReadableExtension, and the file helpers read from disk through readFileStart or readFileBytes,
 * turning any ImagingError into false.
 */
#include "imaging/FormatSniffer.h"

#include "imaging/FileBytes.h"
#include "imaging/ImagingError.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>

namespace vistorn::imaging {

namespace {

struct ExtensionFormat {
    std::string_view extension;
    ImageFormat format;
};

// Lookup is a linear scan for an exact lowercase match; several extensions share one format, and
// 'cur' goes to the Ico decoder.
constexpr std::array kExtensions{
    ExtensionFormat{"jpg", ImageFormat::Jpeg},      ExtensionFormat{"jpeg", ImageFormat::Jpeg},
    ExtensionFormat{"jpe", ImageFormat::Jpeg},      ExtensionFormat{"jif", ImageFormat::Jpeg},
    ExtensionFormat{"jfif", ImageFormat::Jpeg},     ExtensionFormat{"png", ImageFormat::Png},
    ExtensionFormat{"gif", ImageFormat::Gif},       ExtensionFormat{"bmp", ImageFormat::Bmp},
    ExtensionFormat{"dib", ImageFormat::Bmp},       ExtensionFormat{"rle", ImageFormat::Bmp},
    ExtensionFormat{"ico", ImageFormat::Ico},       ExtensionFormat{"cur", ImageFormat::Ico},
    ExtensionFormat{"pcx", ImageFormat::Pcx},       ExtensionFormat{"dcx", ImageFormat::Dcx},
    ExtensionFormat{"tga", ImageFormat::Tga},       ExtensionFormat{"targa", ImageFormat::Tga},
    ExtensionFormat{"vda", ImageFormat::Tga},       ExtensionFormat{"icb", ImageFormat::Tga},
    ExtensionFormat{"vst", ImageFormat::Tga},       ExtensionFormat{"tif", ImageFormat::Tiff},
    ExtensionFormat{"tiff", ImageFormat::Tiff},     ExtensionFormat{"fax", ImageFormat::Tiff},
    ExtensionFormat{"g3n", ImageFormat::Tiff},      ExtensionFormat{"g3f", ImageFormat::Tiff},
    ExtensionFormat{"xif", ImageFormat::Tiff},      ExtensionFormat{"ppm", ImageFormat::Pnm},
    ExtensionFormat{"pgm", ImageFormat::Pnm},       ExtensionFormat{"pbm", ImageFormat::Pnm},
    ExtensionFormat{"pnm", ImageFormat::Pnm},       ExtensionFormat{"pxm", ImageFormat::Pnm},
    ExtensionFormat{"pix", ImageFormat::Pnm},       ExtensionFormat{"wbmp", ImageFormat::Wbmp},
    ExtensionFormat{"jp2", ImageFormat::Jpeg2000},  ExtensionFormat{"j2k", ImageFormat::Jpeg2000},
    ExtensionFormat{"jpc", ImageFormat::Jpeg2000},  ExtensionFormat{"j2c", ImageFormat::Jpeg2000},
    ExtensionFormat{"webp", ImageFormat::WebP},     ExtensionFormat{"heic", ImageFormat::Heif},
    ExtensionFormat{"heif", ImageFormat::Heif},     ExtensionFormat{"avif", ImageFormat::Heif},
    ExtensionFormat{"jxl", ImageFormat::Jxl},       ExtensionFormat{"wmf", ImageFormat::Wmf},
    ExtensionFormat{"emf", ImageFormat::Emf},       ExtensionFormat{"crw", ImageFormat::CameraRaw},
    ExtensionFormat{"cr2", ImageFormat::CameraRaw}, ExtensionFormat{"nef", ImageFormat::CameraRaw},
    ExtensionFormat{"raw", ImageFormat::CameraRaw}, ExtensionFormat{"pef", ImageFormat::CameraRaw},
    ExtensionFormat{"raf", ImageFormat::CameraRaw}, ExtensionFormat{"x3f", ImageFormat::CameraRaw},
    ExtensionFormat{"bay", ImageFormat::CameraRaw}, ExtensionFormat{"orf", ImageFormat::CameraRaw},
    ExtensionFormat{"srf", ImageFormat::CameraRaw}, ExtensionFormat{"mrw", ImageFormat::CameraRaw},
    ExtensionFormat{"dcr", ImageFormat::CameraRaw},
};

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix,
                std::size_t offset = 0) {
    // The length check comes first, so memcmp never reads past the end. A prefix given as a plain
    // C string stops at its first zero byte, which is why prefixes holding zeros are passed as
    // string_view with an explicit length.
    return bytes.size() >= offset + prefix.size() &&
           std::memcmp(bytes.data() + offset, prefix.data(), prefix.size()) == 0;
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // There is no bounds check: each caller has already made sure that four bytes exist at
    // `offset`.
    return std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8) |
           (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
}

bool isTiff(std::span<const std::uint8_t> b) {
    return startsWith(b, std::string_view("II*\0", 4)) ||
           startsWith(b, std::string_view("MM\0*", 4));
}

bool isIsoMediaImage(std::span<const std::uint8_t> b) {
    // The box type 'ftyp' must sit at offset 4, with the major brand at offset 8; only that major
    // brand is compared with the list.
    if (!startsWith(b, "ftyp", 4) || b.size() < 12)
        return false;
    static constexpr std::array brands{"heic", "heix", "hevc", "heim", "heis",
                                       "mif1", "msf1", "avif", "avis"};
    return std::any_of(brands.begin(), brands.end(),
                       [&](const char* brand) { return startsWith(b, brand, 8); });
}

bool isPnm(std::span<const std::uint8_t> b) {
    // The digit after 'P' must be followed by whitespace or '#', so text that merely starts with,
    // say, 'P3' is not taken for PNM.
    return b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
           (b[2] == ' ' || b[2] == '\n' || b[2] == '\r' || b[2] == '\t' || b[2] == '#');
}

bool isPcx(std::span<const std::uint8_t> b) {
    // With no signature to go by, this needs a full 128-byte header and checks its first four
    // bytes against the allowed values.
    return b.size() >= 128 && b[0] == 0x0A && (b[1] <= 5) && b[2] <= 1 &&
           (b[3] == 1 || b[3] == 2 || b[3] == 4 || b[3] == 8);
}

bool isIco(std::span<const std::uint8_t> b) {
    // Bytes 0, 1 and 3 must be zero, byte 2 must be 1 or 2 (icon or cursor, both read as Ico), and
    // the 16-bit count at bytes 4–5 must not be zero.
    return b.size() >= 6 && b[0] == 0 && b[1] == 0 && (b[2] == 1 || b[2] == 2) && b[3] == 0 &&
           (b[4] | b[5]) != 0;
}

bool isHeaderlessDib(std::span<const std::uint8_t> b) {
    if (b.size() < 16)
        return false;
    const auto headerSize = le32(b, 0);
    // Only the first 32-bit little-endian value is checked: it must equal one of the listed header
    // sizes.
    return headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
           headerSize == 64 || headerSize == 108 || headerSize == 124;
}

bool isTga(std::span<const std::uint8_t> b) {
    // A footer signature in the last 18 bytes is enough; a file under 18 bytes is searched for it
    // at its start instead.
    if (startsWith(b, "TRUEVISION-XFILE.", b.size() >= 18 ? b.size() - 18 : 0))
        return true;
    if (b.size() < 18)
        return false;
    const std::uint8_t type = b[2];
    // Without the footer, the type byte must be one of the six listed values and byte 1 must be 0
    // or 1.
    const bool knownType =
        type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    return knownType && b[1] <= 1;
}

bool isWbmp(std::span<const std::uint8_t> b) {
    // Two zero bytes and a minimal length accept a great deal, so sniffFormat tries this only when
    // the extension says WBMP.
    return b.size() >= 4 && b[0] == 0 && b[1] == 0;
}

bool isWmf(std::span<const std::uint8_t> b) {
    return startsWith(b, std::string_view("\xD7\xCD\xC6\x9A", 4)) ||
           startsWith(b, std::string_view("\x01\x00\x09\x00\x00\x03", 6)) ||
           startsWith(b, std::string_view("\x02\x00\x09\x00\x00\x03", 6));
}

// Formats told apart by a signature alone.
ImageFormat formatBySignature(std::span<const std::uint8_t> b) {
    // The first match wins. Fully specific signatures come first, then the looser PNM and TIFF
    // tests, then the vendor raw signatures.
    if (startsWith(b, "\xFF\xD8\xFF"))
        return ImageFormat::Jpeg;
    if (startsWith(b, "\x89PNG\r\n\x1A\n"))
        return ImageFormat::Png;
    if (startsWith(b, "GIF87a") || startsWith(b, "GIF89a"))
        return ImageFormat::Gif;
    // 'BM' alone is short, so a full 18 bytes of header are also required.
    if (startsWith(b, "BM") && b.size() >= 18)
        return ImageFormat::Bmp;
    if (startsWith(b, "RIFF") && startsWith(b, "WEBP", 8))
        return ImageFormat::WebP;
    if (startsWith(b, std::string_view("\x00\x00\x00\x0CjP  \r\n\x87\n", 12)) ||
        startsWith(b, "\xFF\x4F\xFF\x51"))
        return ImageFormat::Jpeg2000;
    if (startsWith(b, "\xFF\x0A") ||
        startsWith(b, std::string_view("\x00\x00\x00\x0CJXL \r\n\x87\n", 12)))
        return ImageFormat::Jxl;
    if (isIsoMediaImage(b))
        return ImageFormat::Heif;
    if (startsWith(b, "\xB1\x68\xDE\x3A"))
        return ImageFormat::Dcx;
    // The leading record value and ' EMF' at offset 40 are both required, so at least 44 bytes.
    if (startsWith(b, std::string_view("\x01\x00\x00\x00", 4)) && startsWith(b, " EMF", 40))
        return ImageFormat::Emf;
    if (isWmf(b))
        return ImageFormat::Wmf;
    // PDF is recognised here, although no entry in kExtensions maps to it.
    if (startsWith(b, "%PDF"))
        return ImageFormat::Pdf;
    if (isPnm(b))
        return ImageFormat::Pnm;
    if (isTiff(b))
        return ImageFormat::Tiff;
    if (startsWith(b, "FUJIFILM") || startsWith(b, "FOVb") || startsWith(b, "HEAPCCDR", 6) ||
        startsWith(b, std::string_view("\0MRM", 4)) || startsWith(b, "IIRO") ||
        startsWith(b, "IIRS") || startsWith(b, "MMOR"))
        return ImageFormat::CameraRaw;
    return ImageFormat::Unknown;
}

// Looks through RIFF chunks for the picture's chunk: true for "VP8L", false for "VP8 ",
// nothing when neither is there. An animation frame ("ANMF") holds its own chunks after a
// 16-byte frame header.
std::optional<bool> losslessChunkIn(std::span<const std::uint8_t> chunks, bool inFrame) {
    // Each chunk is a 4-byte tag, a 4-byte little-endian size and data padded to an even length.
    // Example: a 'VP8X' chunk of size 10 at position 0 moves position to 18, and one of size 9
    // also reaches 18 after its padding byte.
    std::size_t position = 0;
    while (position + 8 <= chunks.size()) {
        const std::size_t size = le32(chunks, position + 4);
        const std::size_t available = chunks.size() - position - 8;
        // The data is clamped to what is left, so a size that runs past the end still yields a
        // valid subspan.
        const auto data = chunks.subspan(position + 8, std::min(size, available));
        if (startsWith(chunks, "VP8L", position))
            return true;
        if (startsWith(chunks, "VP8 ", position))
            return false;
        // Recursion goes one level only: ANMF is not followed inside a frame, and a frame with no
        // picture chunk lets the search go on past it.
        if (!inFrame && startsWith(chunks, "ANMF", position) && data.size() > 16)
            if (const auto frame = losslessChunkIn(data.subspan(16), true))
                return frame;
        // A chunk that reaches or runs past the end is the last one, so a huge stated size cannot
        // push position beyond the data.
        if (size >= available)
            break;
        position += 8 + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

std::string extensionOf(std::string_view path) {
    // Examples: 'photos/IMG.JPG' gives 'jpg' and 'a.tar.gz' gives 'gz'. 'dir.v2/file' gives empty,
    // because the last dot lies before the last slash, and 'file.' also gives empty.
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    std::string extension(path.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

ImageFormat formatFromExtension(std::string_view extension) {
    std::string lower(extension);
    // One leading dot is dropped, so '.JPG' and 'jpg' both give Jpeg; an empty or unlisted
    // extension gives Unknown.
    if (!lower.empty() && lower.front() == '.')
        lower.erase(0, 1);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const auto& entry : kExtensions)
        if (entry.extension == lower)
            return entry.format;
    return ImageFormat::Unknown;
}

ImageFormat sniffFormat(std::span<const std::uint8_t> bytes, std::string_view extension) {
    const ImageFormat hinted = formatFromExtension(extension);
    const ImageFormat bySignature = formatBySignature(bytes);
    // Raw files are TIFF or vendor containers; LibRaw reads them better than a TIFF loader,
    // which would only find the small preview in the first directory.
    if (hinted == ImageFormat::CameraRaw &&
        (bySignature == ImageFormat::Tiff || bySignature == ImageFormat::Unknown ||
         bySignature == ImageFormat::CameraRaw))
        return ImageFormat::CameraRaw;
    // A vendor raw signature wins whatever the extension says. A raw extension only overrides a
    // TIFF or missing signature, so a '.nef' file whose bytes are JPEG still goes to the JPEG
    // decoder.
    if (bySignature == ImageFormat::CameraRaw)
        return ImageFormat::CameraRaw;
    // Any other signature beats the extension, so a PNG named '.jpg' is read as PNG.
    if (bySignature != ImageFormat::Unknown)
        return bySignature;
    // Formats without a signature are only believed when the extension says so.
    if (hinted == ImageFormat::Pcx && isPcx(bytes))
        return ImageFormat::Pcx;
    if (hinted == ImageFormat::Ico && isIco(bytes))
        return ImageFormat::Ico;
    if (hinted == ImageFormat::Bmp && isHeaderlessDib(bytes))
        return ImageFormat::Bmp;
    if (hinted == ImageFormat::Tga && isTga(bytes))
        return ImageFormat::Tga;
    if (hinted == ImageFormat::Wbmp && isWbmp(bytes))
        return ImageFormat::Wbmp;
    // PCX and then ICO are also tried without a matching extension. ICO is skipped when the
    // extension says TGA or WBMP, whose own test has already failed by this point.
    if (isPcx(bytes))
        return ImageFormat::Pcx;
    if (isIco(bytes) && hinted != ImageFormat::Tga && hinted != ImageFormat::Wbmp)
        return ImageFormat::Ico;
    return ImageFormat::Unknown;
}

const char* formatName(ImageFormat format) noexcept {
    // A value outside the listed enumerators falls through to 'unknown' after the switch.
    switch (format) {
    case ImageFormat::Unknown:
        return "unknown";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Png:
        return "PNG";
    case ImageFormat::Gif:
        return "GIF";
    case ImageFormat::Bmp:
        return "BMP";
    case ImageFormat::Ico:
        return "ICO";
    case ImageFormat::Pcx:
        return "PCX";
    case ImageFormat::Dcx:
        return "DCX";
    case ImageFormat::Tga:
        return "TGA";
    case ImageFormat::Tiff:
        return "TIFF";
    case ImageFormat::Pnm:
        return "PNM";
    case ImageFormat::Wbmp:
        return "WBMP";
    case ImageFormat::Jpeg2000:
        return "JPEG 2000";
    case ImageFormat::WebP:
        return "WebP";
    case ImageFormat::Heif:
        return "HEIF";
    case ImageFormat::Jxl:
        return "JPEG XL";
    case ImageFormat::Wmf:
        return "WMF";
    case ImageFormat::Emf:
        return "EMF";
    case ImageFormat::CameraRaw:
        return "camera raw";
    case ImageFormat::Pdf:
        return "PDF";
    case ImageFormat::Svg:
        return "SVG";
    }
    return "unknown";
}

const std::vector<std::string>& readableExtensions() {
    // Built on first use from kExtensions in table order, leaving out 'pnm'; the language runs
    // this initialiser once even when first calls race.
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> list;
        for (const auto& entry : kExtensions)
            if (entry.extension != "pnm")
                list.emplace_back(entry.extension);
        return list;
    }();
    return extensions;
}

bool isReadableExtension(std::string_view extension) {
    // This lowercases but does not strip a leading dot, so 'PNG' is found and '.png' is not; 'pnm'
    // is not found either, although formatFromExtension knows it.
    std::string lower(extension);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const auto& list = readableExtensions();
    return std::find(list.begin(), list.end(), lower) != list.end();
}

bool isCameraRawExtension(std::string_view extension) {
    // This uses the same lookup as formatFromExtension, so a leading dot is accepted here.
    return formatFromExtension(extension) == ImageFormat::CameraRaw;
}

bool isJpegData(std::span<const std::uint8_t> bytes) {
    return startsWith(bytes, "\xFF\xD8\xFF");
}

bool isJpegFile(const std::string& path) {
    try {
        // Only three bytes are read, and a missing or non-regular file gives false instead of an
        // error.
        return isJpegData(readFileStart(path, 3));
    } catch (const ImagingError&) {
        return false;
    }
}

bool isLosslessWebP(std::span<const std::uint8_t> bytes) {
    if (!startsWith(bytes, "RIFF") || !startsWith(bytes, "WEBP", 8))
        return false;
    // The 12-byte RIFF header is skipped; a file with neither a VP8L nor a VP8 chunk counts as not
    // lossless.
    return losslessChunkIn(bytes.subspan(12), false).value_or(false);
}

bool isLosslessWebPFile(const std::string& path) {
    try {
        // The whole file is read, and any read error gives false.
        return isLosslessWebP(readFileBytes(path));
    } catch (const ImagingError&) {
        return false;
    }
}

} // namespace vistorn::imaging
