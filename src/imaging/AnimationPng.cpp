// Animated PNG (APNG): the chunks are walked here, and each frame's data is handed to libpng
// as a PNG of its own (the file's header with the frame's size, its palette and
// transparency, and the frame's data as image data), then composed onto the canvas.
#include "imaging/AnimationCanvas.h"
#include "imaging/AnimationFormats.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/SourceProfile.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <png.h>
#include <span>
#include <string_view>
#include <zlib.h>

namespace vistorn::imaging {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void damaged(const std::string& why) {
    throw ImagingError(ImagingError::Kind::Corrupt, why);
}

std::uint32_t be32(const std::uint8_t* at) {
    return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) |
           (std::uint32_t(at[2]) << 8) | std::uint32_t(at[3]);
}

std::uint16_t be16(const std::uint8_t* at) {
    return std::uint16_t((at[0] << 8) | at[1]);
}

void putBe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

// A chunk's place in the file; its data is read only when it is needed.
struct Chunk {
    std::array<char, 4> name{};
    std::uint32_t length = 0;
    std::uint64_t at = 0;   // where its length field starts
    std::uint64_t next = 0; // where the chunk after it starts
    std::string_view type() const { return {name.data(), name.size()}; }
    bool is(std::string_view other) const { return type() == other; }
};

// The chunk that starts at `at` in a file of `size` bytes, or nothing when the file ends
// inside it.
std::optional<Chunk> chunkAt(AnimationSource& source, std::uint64_t size, std::uint64_t at) {
    if (at > size || size - at < 12)
        return std::nullopt;
    std::array<std::uint8_t, 8> head{};
    if (source.readAt(at, head.data(), head.size()) != head.size())
        return std::nullopt;
    const std::uint32_t length = be32(head.data());
    if (length > 0x7FFFFFFFu || length > size - at - 12)
        return std::nullopt;
    Chunk chunk;
    std::memcpy(chunk.name.data(), head.data() + 4, 4);
    chunk.length = length;
    chunk.at = at;
    chunk.next = at + 12 + length;
    return chunk;
}

// Whether a frame's data ends at `at`: at the end of the file or at the next frame's control
// chunk or the end chunk, even one the file cuts short.
bool endsFrame(AnimationSource& source, std::uint64_t size, std::uint64_t at) {
    if (at >= size)
        return true;
    std::array<char, 4> type{};
    if (size - at < 8 ||
        source.readAt(at + 4, reinterpret_cast<std::uint8_t*>(type.data()), 4) != 4)
        return false;
    const std::string_view name(type.data(), 4);
    return name == "fcTL" || name == "IEND";
}

// Appends the chunk's data to `out`, checking its checksum when asked.
void appendData(AnimationSource& source, const Chunk& chunk, std::vector<std::uint8_t>& out,
                bool checkCrc) {
    const std::size_t from = out.size();
    out.resize(from + chunk.length + 4);
    if (source.readAt(chunk.at + 8, out.data() + from, chunk.length + 4) != chunk.length + 4)
        damaged("The file ends inside it.");
    const std::uint32_t stored = be32(out.data() + from + chunk.length);
    out.resize(from + chunk.length);
    const auto crc = crc32_z(crc32_z(0, reinterpret_cast<const Bytef*>(chunk.name.data()), 4),
                             out.data() + from, chunk.length);
    if (checkCrc && std::uint32_t(crc) != stored)
        damaged("A chunk's checksum does not match its data.");
}

// What a walk over the chunks finds, before any pixels are decoded.
struct ApngLayout {
    std::array<std::uint8_t, 13> header{};  // IHDR's data
    std::vector<std::uint8_t> sharedChunks; // chunks every frame's decode needs, whole
    std::vector<std::uint8_t> iccp;         // the embedded profile chunk's data
    bool hasIccp = false;
    bool animated = false; // an acTL before the image data
    std::uint32_t declaredFrames = 0;
    std::uint32_t plays = 0;
    std::uint64_t firstFrameAt = 0; // the first fcTL
    bool defaultImageIsFrame = false;
    int wholeFrames = 0; // frames whose chunks all lie in the file
    int framesBegun = 0;
};

// Chunks before the image data that change how its bytes read as pixels.
bool sharedWithFrames(std::string_view type) {
    return type == "PLTE" || type == "tRNS" || type == "sBIT" || type == "gAMA" || type == "cHRM" ||
           type == "sRGB";
}

// No chunk that is shared, nor a profile, is anywhere near this; larger ones are damage, and
// are left out rather than held.
constexpr std::uint32_t kMaxSharedChunk = 64 * 1024;
constexpr std::uint32_t kMaxProfileChunk = 16 * 1024 * 1024;

// A pass over the chunks that reads only their heads and the few small chunks kept.
std::optional<ApngLayout> readLayout(AnimationSource& source) {
    const std::uint64_t size = source.size();
    std::array<std::uint8_t, 8> signature{};
    if (source.readAt(0, signature.data(), 8) != 8 || signature != kSignature)
        return std::nullopt;
    const auto header = chunkAt(source, size, 8);
    if (!header || !header->is("IHDR") || header->length != 13)
        return std::nullopt;
    ApngLayout layout;
    if (source.readAt(16, layout.header.data(), 13) != 13)
        return std::nullopt;
    bool seenImageData = false;
    std::uint64_t end = header->next; // past the last whole chunk
    bool ended = false;
    std::vector<std::uint8_t> data;
    for (auto chunk = chunkAt(source, size, end); chunk; chunk = chunkAt(source, size, end)) {
        end = chunk->next;
        if ((ended = chunk->is("IEND")))
            break;
        if (chunk->is("IDAT")) {
            seenImageData = true;
        } else if (chunk->is("acTL") && !seenImageData && chunk->length == 8) {
            data.clear();
            appendData(source, *chunk, data, false);
            layout.animated = true;
            layout.declaredFrames = be32(data.data());
            layout.plays = be32(data.data() + 4);
        } else if (chunk->is("fcTL")) {
            if (layout.framesBegun++ == 0) {
                layout.firstFrameAt = chunk->at;
                layout.defaultImageIsFrame = !seenImageData;
            }
        } else if (chunk->is("iCCP") && !seenImageData && !layout.hasIccp) {
            layout.hasIccp = true;
            if (chunk->length <= kMaxProfileChunk)
                appendData(source, *chunk, layout.iccp, false);
        } else if (!seenImageData && sharedWithFrames(chunk->type()) &&
                   chunk->length <= kMaxSharedChunk) {
            const std::size_t from = layout.sharedChunks.size();
            layout.sharedChunks.resize(from + 12 + chunk->length);
            if (source.readAt(chunk->at, layout.sharedChunks.data() + from, 12 + chunk->length) !=
                12 + chunk->length)
                layout.sharedChunks.resize(from);
        }
    }
    // A file may stop inside a chunk. Inside frame data, the last frame begun has lost the
    // rest of its data; inside the next frame's control chunk, that next frame is lost. A file
    // that merely lacks its end chunk may hold every frame whole, which their decodes tell.
    layout.wholeFrames = layout.framesBegun;
    if (!ended && end != size) {
        if (!endsFrame(source, size, end))
            layout.wholeFrames = std::max(0, layout.framesBegun - 1);
        else if (std::uint8_t type = 0; source.readAt(end + 4, &type, 1) == 1 && type == 'f')
            ++layout.framesBegun;
    }
    const auto declared = int(std::min<std::uint32_t>(layout.declaredFrames, 0x7FFFFFFF));
    layout.framesBegun = std::min(layout.framesBegun, declared);
    layout.wholeFrames = std::min(layout.wholeFrames, declared);
    return layout;
}

// libpng reports errors by a long jump; what follows keeps C++ objects out of its way.
struct MemoryStream {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    char message[160];
};

void readFromMemory(png_structp png, png_bytep out, std::size_t count) {
    auto* stream = static_cast<MemoryStream*>(png_get_io_ptr(png));
    if (count > stream->size - stream->at)
        png_error(png, "the data ends too early");
    std::memcpy(out, stream->data + stream->at, count);
    stream->at += count;
}

void onPngError(png_structp png, png_const_charp message) {
    auto* stream = static_cast<MemoryStream*>(png_get_error_ptr(png));
    std::snprintf(stream->message, sizeof stream->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Decodes a whole PNG in memory to RGBA rows of width × height; false with the reason in
// stream.message when it fails.
bool decodeToRgba(MemoryStream& stream, std::uint8_t* out, std::size_t stride, std::uint32_t width,
                  std::uint32_t height) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, onPngError, onPngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &stream, readFromMemory);
    png_read_info(png, info);
    if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height)
        png_error(png, "the frame has another size than its control chunk says");
    png_set_expand(png);
    png_set_strip_16(png); // the high byte, as the still decoder keeps it
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4)
        png_error(png, "the frame does not expand to RGBA");
    for (int pass = 0; pass < passes; ++pass)
        for (std::uint32_t y = 0; y < height; ++y)
            png_read_row(png, out + stride * y, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The profile an iCCP chunk holds (a name, a NUL, the method and zlib data); empty when it
// does not inflate whole within a size no real profile reaches.
std::vector<std::uint8_t> inflateProfile(const std::vector<std::uint8_t>& iccp) {
    constexpr std::size_t kMaxProfile = 16 * 1024 * 1024;
    const auto nul = std::find(iccp.begin(), iccp.end(), 0);
    if (nul == iccp.end() || iccp.end() - nul < 2 || nul[1] != 0)
        return {};
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return {};
    stream.next_in = const_cast<Bytef*>(iccp.data() + (nul - iccp.begin()) + 2);
    stream.avail_in = uInt(iccp.end() - (nul + 2));
    std::vector<std::uint8_t> profile;
    int status = Z_OK;
    while (status == Z_OK && profile.size() < kMaxProfile) {
        const std::size_t from = profile.size();
        profile.resize(std::min(kMaxProfile, from + 64 * 1024));
        stream.next_out = profile.data() + from;
        stream.avail_out = uInt(profile.size() - from);
        status = inflate(&stream, Z_NO_FLUSH);
        profile.resize(profile.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return {};
    return profile;
}

// As the still decoder reads it: the embedded profile, else the sRGB, cHRM and gAMA chunks.
// The frames are RGB whatever the file stores, so a grey file's gamma goes on sRGB's
// primaries, which give the same greys as a grey profile of that gamma.
IccProfile profileOf(const ApngLayout& layout) {
    if (layout.hasIccp)
        return sourceProfileFrom(inflateProfile(layout.iccp));
    const bool grey = (layout.header[9] & 2) == 0 && layout.header[9] != 3;
    std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
    for (std::size_t at = 0; at + 12 <= layout.sharedChunks.size();) {
        const std::size_t next = at + 12 + be32(layout.sharedChunks.data() + at);
        const std::string_view type(reinterpret_cast<const char*>(&layout.sharedChunks[at + 4]), 4);
        if (!(grey && type == "cHRM"))
            png.insert(png.end(), layout.sharedChunks.begin() + std::ptrdiff_t(at),
                       layout.sharedChunks.begin() + std::ptrdiff_t(next));
        at = next;
    }
    return pngSourceProfile(png, false);
}

class PngAnimation final : public AnimationDecoder {
public:
    PngAnimation(std::unique_ptr<AnimationSource> source, ApngLayout layout, int width, int height)
        : AnimationDecoder(width, height, layout.wholeFrames,
                           int(std::min<std::uint32_t>(layout.plays, 0x7FFFFFFF))),
          source_(std::move(source)), layout_(std::move(layout)), canvas_(width, height) {
        setSourceProfile(profileOf(layout_));
        restart();
    }

private:
    struct Control {
        FrameRect rect;
        int delayMs = 0;
        Disposal disposal = Disposal::Keep;
        bool blend = false;
    };

    void restart() override {
        canvas_.reset();
        cursor_ = layout_.firstFrameAt;
        nextSequence_ = 0;
    }

    std::string endNote() const override {
        if (layout_.framesBegun > layout_.wholeFrames)
            return "Frame " + std::to_string(layout_.wholeFrames + 1) +
                   " is missing: the file ends inside it.";
        return {};
    }

    // The sequence numbers of fcTL and fdAT chunks count up from 0 together.
    void requireSequence(const std::uint8_t* at) {
        if (be32(at) != nextSequence_++)
            damaged("Its chunks are out of order.");
    }

    Control readControl(const Chunk& chunk, int index) {
        if (chunk.length != 26)
            damaged("Its frame control chunk has the wrong size.");
        std::vector<std::uint8_t> data;
        appendData(*source_, chunk, data, true);
        const std::uint8_t* d = data.data();
        requireSequence(d);
        const std::uint32_t w = be32(d + 4), h = be32(d + 8), x = be32(d + 12), y = be32(d + 16);
        if (w == 0 || h == 0 || std::uint64_t(x) + w > std::uint64_t(width()) ||
            std::uint64_t(y) + h > std::uint64_t(height()))
            damaged("Its rectangle lies outside the canvas.");
        if (index == 0 && layout_.defaultImageIsFrame &&
            (x != 0 || y != 0 || int(w) != width() || int(h) != height()))
            damaged("It must fill the canvas, since it is also the still image.");
        const std::uint8_t dispose = d[24], blend = d[25];
        if (dispose > 2 || blend > 1)
            damaged("Its control chunk names an unknown disposal or blending.");
        Control control;
        control.rect = {int(x), int(y), int(w), int(h)};
        const std::uint32_t numerator = be16(d + 20);
        const std::uint32_t denominator = be16(d + 22) == 0 ? 100 : be16(d + 22);
        control.delayMs = int((numerator * 1000 + denominator / 2) / denominator);
        control.disposal = dispose == 1   ? Disposal::Background
                           : dispose == 2 ? Disposal::Previous
                                          : Disposal::Keep;
        control.blend = blend == 1;
        return control;
    }

    // A PNG of the frame alone: the header with the frame's size, the shared chunks, the
    // frame's data as one IDAT, and the end.
    void buildFramePng(const Control& control, int index, std::uint64_t size,
                       std::uint64_t dataAt) {
        png_.clear();
        png_.insert(png_.end(), kSignature.begin(), kSignature.end());
        std::array<std::uint8_t, 13> header = layout_.header;
        for (int i = 0; i < 4; ++i) {
            header[std::size_t(i)] =
                std::uint8_t(std::uint32_t(control.rect.width) >> (24 - 8 * i));
            header[std::size_t(4 + i)] =
                std::uint8_t(std::uint32_t(control.rect.height) >> (24 - 8 * i));
        }
        appendChunk("IHDR", header);
        png_.insert(png_.end(), layout_.sharedChunks.begin(), layout_.sharedChunks.end());
        const std::size_t idatAt = png_.size();
        putBe32(png_, 0);
        png_.insert(png_.end(), {'I', 'D', 'A', 'T'});
        const bool fromImageData = index == 0 && layout_.defaultImageIsFrame;
        std::uint64_t at = dataAt;
        for (auto chunk = chunkAt(*source_, size, at);; chunk = chunkAt(*source_, size, at)) {
            if (endsFrame(*source_, size, at))
                break; // whether the data is whole, libpng tells
            if (!chunk)
                damaged("The file ends inside it.");
            at = chunk->next;
            if (fromImageData ? !chunk->is("IDAT") : !chunk->is("fdAT"))
                continue; // other chunks, and the still image where it is no frame
            if (png_.size() + chunk->length > 0x7FFFFFFFu)
                damaged("Its image data is too long.");
            const std::size_t from = png_.size();
            appendData(*source_, *chunk, png_, true);
            if (!fromImageData) {
                if (chunk->length < 4)
                    damaged("A frame data chunk is too short.");
                requireSequence(png_.data() + from);
                png_.erase(png_.begin() + std::ptrdiff_t(from),
                           png_.begin() + std::ptrdiff_t(from + 4));
            }
        }
        cursor_ = at;
        const std::size_t length = png_.size() - idatAt - 8;
        if (length == 0)
            damaged("It holds no image data.");
        if (length > 0x7FFFFFFFu)
            damaged("Its image data is too long.");
        for (int i = 0; i < 4; ++i)
            png_[idatAt + std::size_t(i)] = std::uint8_t(length >> (24 - 8 * i));
        putBe32(png_, std::uint32_t(crc32_z(0, png_.data() + idatAt + 4, length + 4)));
        appendChunk("IEND", {});
    }

    void appendChunk(const char* type, std::span<const std::uint8_t> data) {
        const std::size_t typeAt = png_.size() + 4;
        putBe32(png_, std::uint32_t(data.size()));
        png_.insert(png_.end(), type, type + 4);
        png_.insert(png_.end(), data.begin(), data.end());
        putBe32(png_, std::uint32_t(crc32_z(0, png_.data() + typeAt, data.size() + 4)));
    }

    bool composeNext(int index, Image& out, int& delayMs) override {
        if (index >= layout_.wholeFrames)
            return false;
        // The size now: a file cut while it plays gives a damaged frame, not a read past its end.
        const std::uint64_t size = source_->size();
        const auto chunk = chunkAt(*source_, size, cursor_);
        if (!chunk || !chunk->is("fcTL"))
            damaged("Its frame control chunk is missing.");
        const Control control = readControl(*chunk, index);
        buildFramePng(control, index, size, chunk->next);

        const std::size_t stride = std::size_t(control.rect.width) * 4;
        frame_.resize(stride * std::size_t(control.rect.height));
        MemoryStream stream{png_.data(), png_.size(), 0, {}};
        if (!decodeToRgba(stream, frame_.data(), stride, std::uint32_t(control.rect.width),
                          std::uint32_t(control.rect.height)))
            damaged(std::string("The PNG decoder stopped: ") + stream.message + ".");

        canvas_.beginFrame(control.rect, control.disposal);
        if (control.blend)
            canvas_.blendOver(control.rect, frame_.data(), stride);
        else
            canvas_.replace(control.rect, frame_.data(), stride);
        delayMs = control.delayMs;
        const Image& pixels = canvas_.pixels();
        copyRgba(pixels.data(), pixels.stride(), pixels.width(), pixels.height(), out);
        return true;
    }

    std::unique_ptr<AnimationSource> source_;
    ApngLayout layout_;
    AnimationCanvas canvas_;
    std::uint64_t cursor_ = 0; // the next frame's fcTL
    std::uint32_t nextSequence_ = 0;
    std::vector<std::uint8_t> png_;   // the frame as a PNG of its own
    std::vector<std::uint8_t> frame_; // its pixels, RGBA
};

} // namespace

std::unique_ptr<AnimationDecoder> openPngAnimation(std::unique_ptr<AnimationSource> source) {
    std::optional<ApngLayout> layout = readLayout(*source);
    if (!layout || !layout->animated || layout->framesBegun < 2)
        return nullptr;
    const std::uint32_t width = be32(layout->header.data());
    const std::uint32_t height = be32(layout->header.data() + 4);
    checkPixelLimit(width, height);
    return std::make_unique<PngAnimation>(std::move(source), std::move(*layout), int(width),
                                          int(height));
}

} // namespace vistorn::imaging
