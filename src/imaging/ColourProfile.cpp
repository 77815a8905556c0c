#include "imaging/ColourProfile.h"

#include "imaging/FormatSniffer.h"
#include "imaging/VipsBackend.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vistorn::imaging {

namespace {

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (at + 4 > bytes.size())
        return 0;
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

bool hasSignature(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view sig) {
    return at + sig.size() <= bytes.size() && std::equal(sig.begin(), sig.end(), &bytes[at]);
}

} // namespace

// Version 2 profiles hold ASCII; version 4 ones UTF-16 records ('mluc'), of which the first
// record is read and its ASCII letters kept.
std::string profileDescription(std::span<const std::uint8_t> icc) {
    const std::uint32_t tags = bigEndian32(icc, 128);
    for (std::uint32_t i = 0; i < tags && i < 1000; ++i) {
        const std::size_t entry = 132 + std::size_t(i) * 12;
        if (!hasSignature(icc, entry, "desc"))
            continue;
        const std::size_t at = bigEndian32(icc, entry + 4);
        const std::size_t size = bigEndian32(icc, entry + 8);
        if (at > icc.size() || size > icc.size() - at)
            return {};
        const auto tag = icc.subspan(at, size);
        std::string text;
        if (hasSignature(tag, 0, "desc")) {
            const std::size_t count = std::min<std::size_t>(bigEndian32(tag, 8), tag.size());
            for (std::size_t c = 12; c < tag.size() && c < 12 + count; ++c)
                text += char(tag[c]);
        } else if (hasSignature(tag, 0, "mluc") && bigEndian32(tag, 8) > 0) {
            const std::size_t length = bigEndian32(tag, 20);
            const std::size_t start = bigEndian32(tag, 24);
            for (std::size_t c = start; c + 1 < tag.size() && c + 1 < start + length; c += 2)
                if (tag[c] == 0)
                    text += char(tag[c + 1]);
        }
        return text;
    }
    return {};
}

bool keepsColourProfile(std::string_view extension) {
    // Appended rather than prefixed: GCC 12 at -O3 takes a prefix insert for an overlapping copy.
    std::string name = ".";
    name.append(extension);
    switch (formatFromExtension(extensionOf(name))) {
    case ImageFormat::Jpeg:
    case ImageFormat::Png:
    case ImageFormat::Tiff:
    case ImageFormat::WebP:
        return true;
    default:
        return false;
    }
}

bool isSrgbProfile(std::span<const std::uint8_t> icc) {
    std::string description = profileDescription(icc);
    std::transform(description.begin(), description.end(), description.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return description.find("srgb") != std::string::npos;
}

Image convertToSrgb(const Image& image) {
    const std::vector<std::uint8_t>& icc = image.metadata().icc;
    if (icc.empty() || isSrgbProfile(icc))
        return image;
    // A profile of another kind than the pixels (a CMYK one left on decoded RGB) was
    // already applied when the file was read.
    const bool fits = hasSignature(icc, 16, image.isGrey() ? "GRAY" : "RGB ");
    if (!fits)
        return image;
    return vipsTransformToSrgb(image);
}

std::vector<std::uint8_t> builtInProfile(std::string_view name) {
    return vipsBuiltInProfile(std::string(name));
}

} // namespace vistorn::imaging
