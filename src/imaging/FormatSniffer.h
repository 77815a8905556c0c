#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vistorn::imaging {

enum class ImageFormat {
    Unknown,
    Jpeg,
    Png,
    Gif,
    Bmp,
    Ico,
    Pcx,
    Dcx,
    Tga,
    Tiff,
    Pnm,
    Wbmp,
    Jpeg2000,
    WebP,
    Heif,
    Jxl,
    Wmf,
    Emf,
    CameraRaw,
    Pdf,
    Svg,
};

// Lower-case extension of a path without the dot ("" when there is none).
std::string extensionOf(std::string_view path);

// The format an extension names, Unknown when it names none.
ImageFormat formatFromExtension(std::string_view extension);

// The format of the data, decided by its content. The extension is only a hint for the
// formats that carry no signature (TGA, WBMP, headerless DIB) and to prefer the camera raw
// decoder for raw files, many of which are TIFF files inside.
ImageFormat sniffFormat(std::span<const std::uint8_t> bytes, std::string_view extension);

const char* formatName(ImageFormat format) noexcept;

// Whether the data is a JPEG file by its content (SOI marker FF D8 FF), whatever its name.
bool isJpegData(std::span<const std::uint8_t> bytes);
// The same for a file, reading only its first bytes; false when it cannot be read or is no
// regular file.
bool isJpegFile(const std::string& path);

// Whether WebP data holds a losslessly coded picture: its image chunk is "VP8L", either at
// the top of the RIFF container or inside a VP8X container (for an animation, the first
// frame's). False for lossy WebP and for data that is no WebP.
bool isLosslessWebP(std::span<const std::uint8_t> bytes);
// The same for a file; false when it cannot be read.
bool isLosslessWebPFile(const std::string& path);

// Extensions (lower case, no dot) of files that count as images, including those such as
// "emf" that are recognised but cannot be decoded here.
const std::vector<std::string>& readableExtensions();
bool isReadableExtension(std::string_view extension);

bool isCameraRawExtension(std::string_view extension);

} // namespace vistorn::imaging
