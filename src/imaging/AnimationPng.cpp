// Animated PNG (APNG): the chunks are walked here, and each frame's data is handed to libpng
// as a PNG of its own (the file's header with the frame's size, its palette and
// transparency, and the frame's data as image data), then composed onto the canvas.
#include "imaging/AnimationCanvas.h"
#include "imaging/AnimationFormats.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"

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

struct Chunk {
    std::string_view type;
    std::span<const std::uint8_t> data;
    std::size_t at = 0;   // where its length field starts
    std::size_t next = 0; // where the chunk after it starts
    bool is(std::string_view name) const { return type == name; }
};

// The chunk that starts at `at`, or nothing when the file ends inside it.
std::optional<Chunk> chunkAt(std::span<const std::uint8_t> png, std::size_t at) {
    if (at > png.size() || png.size() - at < 12)
        return std::nullopt;
    const std::uint32_t length = be32(png.data() + at);
    if (length > 0x7FFFFFFFu || length > png.size() - at - 12)
        return std::nullopt;
    return Chunk{{reinterpret_cast<const char*>(png.data() + at + 4), 4},
                 png.subspan(at + 8, length),
                 at,
                 at + 12 + length};
}

// Whether a frame's data ends at `at`: at the end of the file or at the next frame's control
// chunk or the end chunk, even one the file cuts short.
bool endsFrame(std::span<const std::uint8_t> png, std::size_t at) {
    if (at >= png.size())
        return true;
    if (png.size() - at < 8)
        return false;
    const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    return type == "fcTL" || type == "IEND";
}

void requireCrc(std::span<const std::uint8_t> png, const Chunk& chunk) {
    const std::uint8_t* typeAt = png.data() + chunk.at + 4;
    const auto crc = std::uint32_t(crc32_z(0, typeAt, 4 + chunk.data.size()));
    if (crc != be32(typeAt + 4 + chunk.data.size()))
        damaged("A chunk's checksum does not match its data.");
}

// What a walk over the chunks finds, before any pixels are decoded.
struct ApngLayout {
    std::array<std::uint8_t, 13> header{};  // IHDR's data
    std::vector<std::uint8_t> sharedChunks; // chunks every frame's decode needs, whole
    bool animated = false;                  // an acTL before the image data
    std::uint32_t declaredFrames = 0;
    std::uint32_t plays = 0;
    std::size_t firstFrameAt = 0; // the first fcTL
    bool defaultImageIsFrame = false;
    int wholeFrames = 0; // frames whose chunks all lie in the file
    int framesBegun = 0;
};

// Chunks before the image data that change how its bytes read as pixels.
bool sharedWithFrames(std::string_view type) {
    return type == "PLTE" || type == "tRNS" || type == "sBIT" || type == "gAMA" || type == "cHRM" ||
           type == "sRGB";
}

std::optional<ApngLayout> readLayout(std::span<const std::uint8_t> png) {
    if (png.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), png.begin()))
        return std::nullopt;
    const auto header = chunkAt(png, 8);
    if (!header || !header->is("IHDR") || header->data.size() != 13)
        return std::nullopt;
    ApngLayout layout;
    std::copy(header->data.begin(), header->data.end(), layout.header.begin());
    bool seenImageData = false;
    std::size_t end = header->next; // past the last whole chunk
    bool ended = false;
    for (auto chunk = chunkAt(png, end); chunk; chunk = chunkAt(png, end)) {
        end = chunk->next;
        if ((ended = chunk->is("IEND")))
            break;
        if (chunk->is("IDAT")) {
            seenImageData = true;
        } else if (chunk->is("acTL") && !seenImageData && chunk->data.size() == 8) {
            layout.animated = true;
            layout.declaredFrames = be32(chunk->data.data());
            layout.plays = be32(chunk->data.data() + 4);
        } else if (chunk->is("fcTL")) {
            if (layout.framesBegun++ == 0) {
                layout.firstFrameAt = chunk->at;
                layout.defaultImageIsFrame = !seenImageData;
            }
        } else if (!seenImageData && sharedWithFrames(chunk->type)) {
            layout.sharedChunks.insert(layout.sharedChunks.end(), png.begin() + chunk->at,
                                       png.begin() + std::ptrdiff_t(chunk->next));
        }
    }
    // A file may stop inside a chunk. Inside frame data, the last frame begun has lost the
    // rest of its data; inside the next frame's control chunk, that next frame is lost. A file
    // that merely lacks its end chunk may hold every frame whole, which their decodes tell.
    layout.wholeFrames = layout.framesBegun;
    if (!ended && end != png.size()) {
        if (!endsFrame(png, end))
            layout.wholeFrames = std::max(0, layout.framesBegun - 1);
        else if (png[end + 4] == 'f')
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

class PngAnimation final : public AnimationDecoder {
public:
    PngAnimation(FileBytes bytes, ApngLayout layout, int width, int height)
        : AnimationDecoder(width, height, layout.wholeFrames,
                           int(std::min<std::uint32_t>(layout.plays, 0x7FFFFFFF))),
          bytes_(std::move(bytes)), layout_(std::move(layout)), canvas_(width, height) {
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
        requireCrc(bytes_, chunk);
        if (chunk.data.size() != 26)
            damaged("Its frame control chunk has the wrong size.");
        const std::uint8_t* d = chunk.data.data();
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
    void buildFramePng(const Control& control, int index, std::size_t dataAt) {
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
        std::size_t at = dataAt;
        for (auto chunk = chunkAt(bytes_, at);; chunk = chunkAt(bytes_, at)) {
            if (endsFrame(bytes_, at))
                break; // whether the data is whole, libpng tells
            if (!chunk)
                damaged("The file ends inside it.");
            at = chunk->next;
            if (fromImageData ? !chunk->is("IDAT") : !chunk->is("fdAT"))
                continue; // other chunks, and the still image where it is no frame
            requireCrc(bytes_, *chunk);
            std::span<const std::uint8_t> data = chunk->data;
            if (!fromImageData) {
                if (data.size() < 4)
                    damaged("A frame data chunk is too short.");
                requireSequence(data.data());
                data = data.subspan(4);
            }
            png_.insert(png_.end(), data.begin(), data.end());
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
        const auto chunk = chunkAt(bytes_, cursor_);
        if (!chunk || !chunk->is("fcTL"))
            damaged("Its frame control chunk is missing.");
        const Control control = readControl(*chunk, index);
        buildFramePng(control, index, chunk->next);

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

    FileBytes bytes_;
    ApngLayout layout_;
    AnimationCanvas canvas_;
    std::size_t cursor_ = 0; // the next frame's fcTL
    std::uint32_t nextSequence_ = 0;
    std::vector<std::uint8_t> png_;   // the frame as a PNG of its own
    std::vector<std::uint8_t> frame_; // its pixels, RGBA
};

} // namespace

std::unique_ptr<AnimationDecoder> openPngAnimation(FileBytes bytes) {
    std::optional<ApngLayout> layout = readLayout(bytes);
    if (!layout || !layout->animated || layout->framesBegun < 2)
        return nullptr;
    const std::uint32_t width = be32(layout->header.data());
    const std::uint32_t height = be32(layout->header.data() + 4);
    checkPixelLimit(width, height);
    return std::make_unique<PngAnimation>(std::move(bytes), std::move(*layout), int(width),
                                          int(height));
}

} // namespace vistorn::imaging
