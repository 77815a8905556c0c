// Animated GIF through giflib's record-by-record reader: one image is decoded per frame,
// line by line, and drawn through its palette onto the canvas. giflib reads the source as it
// goes, so only the frame being decoded passes through memory.
#include "imaging/AnimationCanvas.h"
#include "imaging/AnimationFormats.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gif_lib.h>
#include <optional>
#include <span>
#include <string_view>

namespace vistorn::imaging {

namespace {

[[noreturn]] void damaged(const std::string& why) {
    throw ImagingError(ImagingError::Kind::Corrupt, why);
}

[[noreturn]] void giflibFailed(int error) {
    const char* text = GifErrorString(error);
    damaged(std::string("The GIF decoder stopped: ") + (text ? text : "unknown error") + ".");
}

// What a walk over the blocks finds without decoding any pixels.
struct GifLayout {
    int screenWidth = 0;
    int screenHeight = 0;
    int wholeFrames = 0;    // images whose data runs up to its terminator
    bool cutShort = false;  // the file ends inside a block
    bool strayByte = false; // a byte that starts no block where one should begin
    bool inFrame = false;   // the walk stopped inside an image
    FrameRect first;        // the first image's rectangle, as stored
    int loopCount = 1;      // plays: no loop extension means once
};

void skipSubBlocks(SourceReader& in) {
    for (std::uint8_t size = in.u8(); size != 0; size = in.u8())
        in.skip(size);
}

void readExtension(SourceReader& in, GifLayout& layout) {
    const std::uint8_t label = in.u8();
    std::uint8_t size = in.u8();
    if (label == 0xFF && size == 11) {
        std::array<std::uint8_t, 11> name{};
        in.take(name.data(), name.size());
        const std::string_view id(reinterpret_cast<const char*>(name.data()), name.size());
        size = in.u8();
        if ((id == "NETSCAPE2.0" || id == "ANIMEXTS1.0") && size == 3) {
            std::array<std::uint8_t, 3> data{};
            in.take(data.data(), data.size());
            if (data[0] == 1) {
                // The stored count is of repeats after the first play; 0 repeats forever.
                const int repeats = data[1] | (data[2] << 8);
                layout.loopCount = repeats == 0 ? 0 : repeats + 1;
            }
            size = in.u8();
        }
    }
    for (; size != 0; size = in.u8())
        in.skip(size);
}

// A pass over the file's blocks that reads it in order and keeps none of it.
GifLayout readLayout(AnimationSource& source) {
    GifLayout layout;
    SourceReader in(source);
    try {
        in.skip(6);
        layout.screenWidth = in.u16le();
        layout.screenHeight = in.u16le();
        const std::uint8_t flags = in.u8();
        in.skip(2);
        if (flags & 0x80)
            in.skip(std::size_t(3) << ((flags & 7) + 1));
        while (true) {
            // Many writers leave out the trailer; a file that ends between blocks is whole.
            if (in.atEnd())
                break;
            const std::uint8_t introducer = in.u8();
            if (introducer == 0x3B)
                break;
            if (introducer == 0x21) {
                readExtension(in, layout);
            } else if (introducer == 0x2C) {
                layout.inFrame = true;
                const FrameRect rect{in.u16le(), in.u16le(), in.u16le(), in.u16le()};
                const std::uint8_t imageFlags = in.u8();
                if (imageFlags & 0x80)
                    in.skip(std::size_t(3) << ((imageFlags & 7) + 1));
                in.skip(1); // LZW minimum code size
                skipSubBlocks(in);
                if (layout.wholeFrames++ == 0)
                    layout.first = rect;
                layout.inFrame = false;
            } else {
                layout.strayByte = true;
                break;
            }
        }
    } catch (const ImagingError&) {
        layout.cutShort = true;
    }
    return layout;
}

// Where each stored line of an interlaced image goes: four passes over every 8th, every
// 8th from 4, every 4th from 2 and every 2nd from 1.
int interlacedRow(int line, int height) {
    constexpr std::array<int, 4> start{0, 4, 2, 1};
    constexpr std::array<int, 4> step{8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows =
            start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (line < rows)
            return start[pass] + line * step[pass];
        line -= rows;
    }
    return height; // not reached for line < height
}

class GifAnimation final : public AnimationDecoder {
public:
    GifAnimation(std::unique_ptr<AnimationSource> source, const GifLayout& layout, int width,
                 int height)
        : AnimationDecoder(width, height, layout.wholeFrames, layout.loopCount),
          source_(std::move(source)), layout_(layout), canvas_(width, height) {
        if (!openReader())
            giflibFailed(openError_);
    }
    ~GifAnimation() override { closeReader(); }

private:
    static int read(GifFileType* gif, GifByteType* out, int count) {
        // A file cut short reads short here, and giflib reports a failed read.
        auto* self = static_cast<GifAnimation*>(gif->UserData);
        return int(self->reader_->readSome(out, std::size_t(std::max(count, 0))));
    }

    // False when the file no longer starts as a GIF (it changed since open); the error is
    // kept for the next frame to report.
    bool openReader() {
        reader_.emplace(*source_);
        openError_ = 0;
        gif_ = DGifOpen(this, &GifAnimation::read, &openError_);
        return gif_ != nullptr;
    }

    void closeReader() {
        if (gif_) {
            int error = 0;
            DGifCloseFile(gif_, &error);
            gif_ = nullptr;
        }
    }

    void restart() override {
        closeReader();
        openReader();
        canvas_.reset();
    }

    std::string endNote() const override {
        if (layout_.cutShort && layout_.inFrame)
            return "Frame " + std::to_string(layout_.wholeFrames + 1) +
                   " is missing: the file ends inside it.";
        if (layout_.cutShort || layout_.strayByte)
            return "The file is damaged after frame " + std::to_string(layout_.wholeFrames) + ".";
        return {};
    }

    bool composeNext(int index, Image& out, int& delayMs) override {
        // The walk at open found where whole frames end; giflib is not asked past that.
        if (index >= layout_.wholeFrames)
            return false;
        if (!gif_)
            giflibFailed(openError_);
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        while (true) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
                giflibFailed(gif_->Error);
            if (type == EXTENSION_RECORD_TYPE) {
                readExtensionRecord(control);
            } else if (type == IMAGE_DESC_RECORD_TYPE) {
                if (DGifGetImageDesc(gif_) == GIF_ERROR)
                    giflibFailed(gif_->Error);
                forgetSavedImages();
                drawImage(control);
                delayMs = control.DelayTime * 10;
                const Image& pixels = canvas_.pixels();
                copyRgba(pixels.data(), pixels.stride(), pixels.width(), pixels.height(), out);
                return true;
            } else {
                return false;
            }
        }
    }

    void readExtensionRecord(GraphicsControlBlock& control) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR)
            giflibFailed(gif_->Error);
        // giflib hands each block with its length in the first byte.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
            DGifExtensionToGCB(4, block + 1, &control);
        while (block)
            if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR)
                giflibFailed(gif_->Error);
    }

    // giflib keeps a record of every image descriptor it reads; drop it at once so that a
    // long animation costs no more memory than a short one.
    void forgetSavedImages() {
        GifFreeSavedImages(gif_);
        gif_->SavedImages = nullptr;
        gif_->ImageCount = 0;
    }

    void skipImageData() {
        GifByteType* block = nullptr;
        do {
            if (DGifGetCodeNext(gif_, &block) == GIF_ERROR)
                giflibFailed(gif_->Error);
        } while (block);
    }

    void drawImage(const GraphicsControlBlock& control) {
        const GifImageDesc& image = gif_->Image;
        const int frameWidth = image.Width;
        const int frameHeight = image.Height;
        if (std::uint64_t(frameWidth) * std::uint64_t(frameHeight) > pixelLimit())
            damaged("It declares more pixels than the limit allows.");
        const FrameRect visible =
            clipToCanvas(image.Left, image.Top, frameWidth, frameHeight, width(), height());
        const int disposal = control.DisposalMode;
        canvas_.beginFrame(visible, disposal == DISPOSE_BACKGROUND ? Disposal::Background
                                    : disposal == DISPOSE_PREVIOUS || disposal == 4
                                        ? Disposal::Previous // some writers set the next bit
                                        : Disposal::Keep);
        if (frameWidth == 0 || frameHeight == 0) {
            skipImageData();
            return;
        }
        const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif_->SColorMap;
        std::array<std::array<std::uint8_t, 4>, 256> colours;
        colours.fill({0, 0, 0, 255}); // indices past the palette are black, as browsers show them
        for (int i = 0; map && i < std::min(map->ColorCount, 256); ++i)
            colours[i] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue, 255};
        const int transparent = control.TransparentColor;

        line_.resize(std::size_t(frameWidth));
        Image& pixels = canvas_.pixels();
        const int skipLeft = visible.x - image.Left;
        for (int line = 0; line < frameHeight; ++line) {
            const int row = image.Interlace ? interlacedRow(line, frameHeight) : line;
            const int y = image.Top + row;
            if (!image.Interlace && y >= height()) {
                skipImageData(); // the rest lies below the canvas
                return;
            }
            if (DGifGetLine(gif_, line_.data(), frameWidth) == GIF_ERROR)
                giflibFailed(gif_->Error);
            if (visible.empty() || y < visible.y || y >= visible.y + visible.height)
                continue;
            const GifPixelType* index = line_.data() + skipLeft;
            std::uint8_t* to = pixels.pixel(visible.x, y);
            for (int x = 0; x < visible.width; ++x, to += 4)
                if (index[x] != transparent)
                    std::memcpy(to, colours[index[x]].data(), 4);
        }
    }

    std::unique_ptr<AnimationSource> source_;
    std::optional<SourceReader> reader_; // from the start again at each rewind
    GifLayout layout_;
    AnimationCanvas canvas_;
    GifFileType* gif_ = nullptr;
    int openError_ = 0;
    std::vector<GifPixelType> line_;
};

} // namespace

std::unique_ptr<AnimationDecoder> openGifAnimation(std::unique_ptr<AnimationSource> source) {
    const GifLayout layout = readLayout(*source);
    // A single image is a still, even when a damaged file was meant to hold more.
    if (layout.wholeFrames + (layout.inFrame ? 1 : 0) < 2)
        return nullptr;
    // As browsers do, the screen grows to take in the first frame: files that declare a
    // screen of 0 × 0, or one smaller than their pictures, show whole.
    const int width = std::max(layout.screenWidth, layout.first.x + layout.first.width);
    const int height = std::max(layout.screenHeight, layout.first.y + layout.first.height);
    checkPixelLimit(width, height);
    return std::make_unique<GifAnimation>(std::move(source), layout, width, height);
}

} // namespace vistorn::imaging
