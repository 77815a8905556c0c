/*
 * Builds the animation files and pictures that the imaging tests decode. GIFs go through giflib's
 * encoder, whose output callback appends to a byte vector. WebPs are either muxed from frames
 * encoded losslessly one by one, with set offsets, durations, disposal and blending, or made by
 * libwebp's animation encoder from timestamps. APNGs are put together chunk by chunk here, with
 * zlib compressing the rows and computing each checksum. Every library failure becomes a
 * std::runtime_error through require, so a fixture either comes out whole or stops the test.
 * decodeAll then drains a decoder into its frames, delays, indices and final note.
 */
#include "AnimationFixtures.h"

#include "FixtureImages.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>
#include <map>
#include <stdexcept>
#include <string>
#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

namespace vistorn::imaging::testing {

namespace {

// Names the failing step, so a library call that fails stops the test with a readable message
// instead of yielding a half-written file.
void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("fixture writer failed: ") + what);
}

// ---- GIF

ColorMapObject* makeColourMap(const std::vector<Rgb>& palette) {
    // GIF colour tables hold a power of two entries, at least 2: 5 colours round up to 8, and the
    // 3 extra entries stay black.
    int count = 2;
    while (count < int(palette.size()))
        count *= 2;
    std::vector<GifColorType> colours(std::size_t(count), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    return GifMakeMapObject(count, colours.data());
}

int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    // UserData is the vector given to EGifOpen; returning the full length tells giflib every byte
    // was written.
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// Picture rows in the order an interlaced GIF stores them.
std::vector<int> storedRowOrder(int height, bool interlaced) {
    // Rows come back in the order they are stored, which the encoder needs because it writes lines
    // in the order it receives them.
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    // Every 8th row from 0, every 8th from 4, every 4th from 2, then every 2nd from 1; for 10 rows
    // that is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step)
            rows.push_back(y);
    return rows;
}

void putGifFrame(GifFileType* gif, const GifFrame& frame) {
    // A negative transparent index means the frame has no transparent colour.
    GraphicsControlBlock control{frame.disposal, false, frame.delayCs,
                                 frame.transparent >= 0 ? frame.transparent : NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    // The 4-byte block becomes an 8-byte extension with its introducer, label, size and
    // terminator, which is why the tests skip 8 bytes per frame.
    EGifGCBToExtension(&control, extension);
    require(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK, "GCE");
    // A frame without colours of its own draws from the global palette.
    ColorMapObject* local = frame.palette.empty() ? nullptr : makeColourMap(frame.palette);
    // giflib's encoder forgets the last frame's local palette without freeing it when this
    // frame has none.
    if (!local && gif->Image.ColorMap) {
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    require(EGifPutImageDesc(gif, frame.x, frame.y, frame.width, frame.height, frame.interlaced,
                             local) == GIF_OK,
            "image descriptor");
    GifFreeMapObject(local);
    std::vector<GifPixelType> line(std::size_t(frame.width));
    // Row y of the index buffer starts at y × width, since indices are stored row by row.
    for (int y : storedRowOrder(frame.height, frame.interlaced)) {
        // giflib masks the line in place, so it gets a copy.
        std::copy_n(frame.indices.begin() + std::ptrdiff_t(y) * frame.width, frame.width,
                    line.begin());
        require(EGifPutLine(gif, line.data(), frame.width) == GIF_OK, "line");
    }
}

// ---- APNG

void putBe16(std::vector<std::uint8_t>& out, int value) {
    // Writes the low 16 bits high byte first, as PNG stores numbers: 1000 becomes 0x03, 0xE8.
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void putChunk(std::vector<std::uint8_t>& png, const char* type,
              const std::vector<std::uint8_t>& data) {
    // A chunk is its data length, type, data and a checksum over type and data only; typeAt marks
    // where that checksum starts.
    putBe32(png, std::uint32_t(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putBe32(png, std::uint32_t(crc32(0, png.data() + typeAt, uInt(data.size() + 4))));
}

Rgba rgbaAt(const Image& picture, int x, int y) {
    // Reads four channels, so the picture must be RGBA.
    const std::uint8_t* p = picture.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> compressedRows(const Image& picture, ApngPixels pixels,
                                         const std::map<Rgba, int>& palette) {
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < picture.height(); ++y) {
        // Each PNG row opens with its filter type; 0 leaves the bytes as they are.
        raw.push_back(0); // no filter
        for (int x = 0; x < picture.width(); ++x) {
            const Rgba colour = rgbaAt(picture, x, y);
            if (pixels == ApngPixels::Palette) {
                // at throws for a colour the palette was not built from.
                raw.push_back(std::uint8_t(palette.at(colour)));
            } else {
                for (std::uint8_t value : colour) {
                    raw.push_back(value);
                    if (pixels == ApngPixels::Rgba16)
                        raw.push_back(value); // value × 257: the high byte is the value
                }
            }
        }
    }
    // compressBound gives room for the worst case, and compress2 then shrinks size to the real
    // length, at level 9, the strongest.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(size);
    require(compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 9) == Z_OK, "zlib");
    packed.resize(size);
    return packed;
}

std::vector<std::uint8_t> encodeWebpFrames(int frames, const std::function<Image(int)>& pictureAt,
                                           const std::function<int(int)>& durationAt, int loop,
                                           int quality) {
    WebPAnimEncoderOptions options;
    require(WebPAnimEncoderOptionsInit(&options) != 0, "encoder options");
    options.anim_params.loop_count = loop;
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config;
    require(WebPConfigInit(&config) != 0, "config");
    // A negative quality means lossless at method 1; otherwise the frames are lossy at that
    // quality with method 0, the fastest.
    config.lossless = quality < 0 ? 1 : 0;
    config.quality = quality < 0 ? 50.0f : float(quality);
    config.method = quality < 0 ? 1 : 0; // fast: the fixtures need no small files
    int timestamp = 0;
    for (int i = 0; i < frames; ++i) {
        const Image rgba = pictureAt(i);
        // The encoder is made on the first frame, so the canvas takes that picture's size.
        if (!encoder)
            encoder = WebPAnimEncoderNew(rgba.width(), rgba.height(), &options);
        require(encoder != nullptr, "WebPAnimEncoderNew");
        WebPPicture picture;
        require(WebPPictureInit(&picture) != 0, "picture");
        picture.use_argb = 1;
        picture.width = rgba.width();
        picture.height = rgba.height();
        require(WebPPictureImportRGBA(&picture, rgba.data(), int(rgba.stride())) != 0, "import");
        // Each frame is added at the time it starts; the timestamp then moves on by its duration.
        require(WebPAnimEncoderAdd(encoder, &picture, timestamp, &config) != 0, "add");
        WebPPictureFree(&picture);
        timestamp += durationAt(i);
    }
    // A final empty frame marks when the last one ends, giving it a duration: durations 40, 80,
    // 120 add frames at 0, 40 and 120 and end at 240.
    require(WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr) != 0, "last timestamp");
    WebPData assembled;
    WebPDataInit(&assembled);
    require(WebPAnimEncoderAssemble(encoder, &assembled) != 0, "assemble");
    // The assembled file is copied out before libwebp's buffer is cleared.
    std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPAnimEncoderDelete(encoder);
    return out;
}

} // namespace

// Red rises by 4 and green falls by 2 per frame, wrapping modulo 256, so consecutive frames differ
// at every pixel.
Image movingPicture(int width, int height, int frame) {
    Image picture(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.pixel(x, y);
            p[0] = std::uint8_t(x + 4 * frame);
            p[1] = std::uint8_t(y - 2 * frame);
            p[2] = std::uint8_t((x ^ y) + frame);
            p[3] = 255;
        }
    return picture;
}

Image solid(int width, int height, Rgba colour, Hole hole) {
    Image picture(width, height, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixels inside the hole become transparent black; all others take the colour.
            const bool inHole =
                x >= hole.x && x < hole.x + hole.width && y >= hole.y && y < hole.y + hole.height;
            const Rgba value = inHole ? Rgba{0, 0, 0, 0} : colour;
            std::memcpy(picture.pixel(x, y), value.data(), 4);
        }
    return picture;
}

GifFrame gifFrame(int x, int y, int width, int height, std::uint8_t fill, std::uint8_t inner,
                  Hole innerRect) {
    GifFrame frame{x, y, width, height, {}, {}, 0, -1, 0, false};
    // Indices are row by row, width × height of them; innerRect is relative to the frame and must
    // lie inside it, as nothing checks it.
    frame.indices.assign(std::size_t(width) * std::size_t(height), fill);
    for (int row = innerRect.y; row < innerRect.y + innerRect.height; ++row)
        for (int column = innerRect.x; column < innerRect.x + innerRect.width; ++column)
            frame.indices[std::size_t(row) * std::size_t(width) + std::size_t(column)] = inner;
    return frame;
}

std::vector<std::uint8_t> writeGif(const GifAnimation& animation) {
    return writeGif(animation, int(animation.frames.size()),
                    [&](int i) { return animation.frames[std::size_t(i)]; });
}

// Frames are asked for one at a time through frameAt, so a caller need not hold them all at once.
std::vector<std::uint8_t> writeGif(const GifAnimation& animation, int frames,
                                   const std::function<GifFrame(int)>& frameAt) {
    std::vector<std::uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendGifBytes, &error);
    require(gif != nullptr, "EGifOpen");
    // Marks the file as GIF89a, the version that carries control and application extensions.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = animation.palette.empty() ? nullptr : makeColourMap(animation.palette);
    // Colour resolution 8 and background index 0; the screen takes the global palette when there
    // is one.
    require(EGifPutScreenDesc(gif, animation.screenWidth, animation.screenHeight, 8, 0, global) ==
                GIF_OK,
            "screen");
    GifFreeMapObject(global);
    // The loop count goes in a NETSCAPE2.0 block: sub-block 1, then the count little-endian, so
    // loop 2 writes {1, 2, 0}; a negative loop writes none.
    if (animation.loop >= 0) {
        const GifByteType repeats[3] = {1, GifByteType(animation.loop & 0xFF),
                                        GifByteType(animation.loop >> 8)};
        require(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
                    EGifPutExtensionBlock(gif, 3, repeats) == GIF_OK &&
                    EGifPutExtensionTrailer(gif) == GIF_OK,
                "loop extension");
    }
    for (int i = 0; i < frames; ++i)
        putGifFrame(gif, frameAt(i));
    // Closing writes the one-byte trailer that the tests cut off.
    require(EGifCloseFile(gif, &error) == GIF_OK, "EGifCloseFile");
    return out;
}

std::vector<std::uint8_t> writeWebp(const WebpAnimation& animation) {
    WebPMux* mux = WebPMuxNew();
    require(mux != nullptr, "WebPMuxNew");
    for (const WebpFrame& frame : animation.frames) {
        std::uint8_t* encoded = nullptr;
        const Image& p = frame.picture;
        // Each frame is encoded on its own and losslessly, so a decoded frame equals its input.
        const std::size_t size =
            WebPEncodeLosslessRGBA(p.data(), p.width(), p.height(), int(p.stride()), &encoded);
        require(size > 0, "WebPEncodeLosslessRGBA");
        WebPMuxFrameInfo info{};
        info.bitstream = {encoded, size};
        info.x_offset = frame.x;
        info.y_offset = frame.y;
        info.duration = frame.durationMs;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method =
            frame.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = frame.blend ? WEBP_MUX_BLEND : WEBP_MUX_NO_BLEND;
        // The final 1 has the mux copy the bitstream, which is why the encoded buffer can be freed
        // right after.
        require(WebPMuxPushFrame(mux, &info, 1) == WEBP_MUX_OK, "WebPMuxPushFrame");
        WebPFree(encoded);
    }
    require(WebPMuxSetCanvasSize(mux, animation.width, animation.height) == WEBP_MUX_OK,
            "canvas size");
    // Background colour 0 and the given loop count.
    const WebPMuxAnimParams params{0, animation.loop};
    require(WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK, "animation parameters");
    WebPData assembled;
    WebPDataInit(&assembled);
    require(WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK, "WebPMuxAssemble");
    std::vector<std::uint8_t> out(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return out;
}

std::vector<std::uint8_t> encodeWebp(const std::vector<Image>& pictures,
                                     const std::vector<int>& durationsMs, int loop, int quality) {
    // Each frame takes its own duration from the list.
    return encodeWebpFrames(
        int(pictures.size()), [&](int i) { return pictures[std::size_t(i)]; },
        [&](int i) { return durationsMs[std::size_t(i)]; }, loop, quality);
}

std::vector<std::uint8_t> encodeWebp(int frames, const std::function<Image(int)>& pictureAt,
                                     int durationMs, int loop, int quality) {
    // Every frame gets the same duration.
    return encodeWebpFrames(
        frames, pictureAt, [=](int) { return durationMs; }, loop, quality);
}

std::vector<std::uint8_t> writeApng(const ApngAnimation& animation) {
    std::map<Rgba, int> palette;
    // emplace keeps an existing entry and the size is read before insertion, so colours get 0, 1,
    // 2 and so on in first-seen order.
    const auto collect = [&](const Image& picture) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                palette.emplace(rgbaAt(picture, x, y), int(palette.size()));
    };
    if (animation.pixels == ApngPixels::Palette) {
        if (!animation.defaultPicture.empty())
            collect(animation.defaultPicture);
        for (const ApngFrame& frame : animation.frames)
            collect(frame.picture);
        // A PNG palette holds at most 256 colours.
        require(palette.size() <= 256, "palette size");
    }

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    putBe32(header, std::uint32_t(animation.width));
    putBe32(header, std::uint32_t(animation.height));
    // Bit depth 16 for Rgba16, else 8; colour type 3 is palette and 6 RGBA; compression, filter
    // and interlace are all 0.
    header.push_back(animation.pixels == ApngPixels::Rgba16 ? 16 : 8);
    header.push_back(animation.pixels == ApngPixels::Palette ? 3 : 6);
    header.insert(header.end(), {0, 0, 0});
    putChunk(png, "IHDR", header);
    std::vector<std::uint8_t> control;
    // Frame count and play count, as the decoder reads them back.
    putBe32(control, std::uint32_t(animation.frames.size()));
    putBe32(control, std::uint32_t(animation.plays));
    putChunk(png, "acTL", control);
    if (animation.pixels == ApngPixels::Palette) {
        // PLTE holds each colour's RGB at its index and tRNS the matching alpha.
        std::vector<std::uint8_t> colours(palette.size() * 3), alphas(palette.size());
        for (const auto& [colour, index] : palette) {
            std::copy_n(colour.begin(), 3, colours.begin() + index * 3);
            alphas[std::size_t(index)] = colour[3];
        }
        putChunk(png, "PLTE", colours);
        putChunk(png, "tRNS", alphas);
    }

    // One counter numbers every fcTL and fdAT chunk in file order; IDAT chunks take no number.
    std::uint32_t sequence = 0;
    const auto putData = [&](const Image& picture, bool asFrameData) {
        const std::vector<std::uint8_t> packed = compressedRows(picture, animation.pixels, palette);
        // The compressed stream is split into chunkBytes pieces, one chunk each, which the decoder
        // must join in order.
        for (std::size_t at = 0; at < packed.size(); at += animation.chunkBytes) {
            std::vector<std::uint8_t> data;
            if (asFrameData)
                putBe32(data, sequence++);
            const std::size_t end = std::min(packed.size(), at + animation.chunkBytes);
            data.insert(data.end(), packed.begin() + std::ptrdiff_t(at),
                        packed.begin() + std::ptrdiff_t(end));
            putChunk(png, asFrameData ? "fdAT" : "IDAT", data);
        }
    };
    // Without a default picture the first frame's data is the PNG's image, stored as IDAT. Three
    // frames of one data chunk each give fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    const bool stillIsFrame = animation.defaultPicture.empty();
    if (!stillIsFrame)
        putData(animation.defaultPicture, false);
    for (std::size_t i = 0; i < animation.frames.size(); ++i) {
        const ApngFrame& frame = animation.frames[i];
        // The 26-byte fcTL body: sequence number, size, offset, delay fraction, disposal and
        // blending.
        std::vector<std::uint8_t> fc;
        putBe32(fc, sequence++);
        putBe32(fc, std::uint32_t(frame.picture.width()));
        putBe32(fc, std::uint32_t(frame.picture.height()));
        putBe32(fc, std::uint32_t(frame.x));
        putBe32(fc, std::uint32_t(frame.y));
        putBe16(fc, frame.delayNumerator);
        putBe16(fc, frame.delayDenominator);
        fc.push_back(std::uint8_t(frame.dispose));
        fc.push_back(std::uint8_t(frame.blend));
        putChunk(png, "fcTL", fc);
        putData(frame.picture, !(stillIsFrame && i == 0));
    }
    // The empty end chunk, 12 bytes in all.
    putChunk(png, "IEND", {});
    return png;
}

// One frame is reused for every call and its canvas copied each time; the note is read only after
// next returns false.
DecodedAnimation decodeAll(AnimationDecoder& decoder) {
    DecodedAnimation out;
    AnimationFrame frame;
    while (decoder.next(frame)) {
        out.frames.push_back(frame.canvas);
        out.delays.push_back(frame.delayMs);
        out.indices.push_back(frame.index);
    }
    out.note = decoder.note();
    return out;
}

} // namespace vistorn::imaging::testing
