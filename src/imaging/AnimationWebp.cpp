// Animated WebP through libwebp's WebPAnimDecoder, which blends and disposes the frames on
// its own canvas; a file cut short is first trimmed to its whole chunks, which the
// demuxer insists on. The demuxer needs the whole file, so it is read at open and held on
// the heap: a mapping would kill the process with SIGBUS if the file were cut while it plays.
#include "imaging/AnimationCanvas.h"
#include "imaging/AnimationFormats.h"
#include "imaging/ByteReader.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"
#include "imaging/SourceProfile.h"

#include <algorithm>
#include <cstring>
#include <webp/decode.h>
#include <webp/demux.h>

namespace vistorn::imaging {

namespace {

bool isAnimated(const FileBytes& bytes, int& width, int& height) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        !features.has_animation)
        return false;
    width = features.width;
    height = features.height;
    return true;
}

// The file up to its last whole chunk, with the RIFF size made to match. `framesBegun` counts
// the frame chunks that start in the file, the last of which may be cut.
FileBytes wholeChunks(const FileBytes& bytes, int& framesBegun) {
    constexpr std::size_t kHeader = 12;
    framesBegun = 0;
    ByteReader in(bytes);
    in.seek(kHeader);
    std::size_t end = kHeader;
    while (in.remaining() >= 8) {
        const auto type = in.take(4);
        const std::uint32_t size = in.u32le();
        if (std::memcmp(type.data(), "ANMF", 4) == 0)
            ++framesBegun;
        const std::uint64_t padded = std::uint64_t(size) + (size & 1);
        if (padded > in.remaining())
            break;
        in.skip(std::size_t(padded));
        end = in.position();
    }
    FileBytes trimmed(bytes.begin(), bytes.begin() + std::ptrdiff_t(end));
    const auto riffSize = std::uint32_t(end - 8);
    for (int i = 0; i < 4; ++i)
        trimmed[4 + std::size_t(i)] = std::uint8_t(riffSize >> (8 * i));
    return trimmed;
}

struct AnimDecoderFree {
    void operator()(WebPAnimDecoder* decoder) const noexcept { WebPAnimDecoderDelete(decoder); }
};
using AnimDecoderPointer = std::unique_ptr<WebPAnimDecoder, AnimDecoderFree>;

AnimDecoderPointer newDecoder(const FileBytes& bytes) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        throw ImagingError(ImagingError::Kind::UnsupportedFormat,
                           "The WebP library does not match the one this program was built for.");
    options.color_mode = MODE_RGBA; // unassociated alpha, as the other formats give
    options.use_threads = 0;        // the player decodes on a worker of its own
    const WebPData data{bytes.data(), bytes.size()};
    return AnimDecoderPointer(WebPAnimDecoderNew(&data, &options));
}

// The profile of the file's ICCP chunk, as the still decoder reads it.
IccProfile embeddedProfile(WebPAnimDecoder* decoder) {
    const WebPDemuxer* demuxer = WebPAnimDecoderGetDemuxer(decoder);
    WebPChunkIterator chunk;
    if (!demuxer || !WebPDemuxGetChunk(demuxer, "ICCP", 1, &chunk))
        return nullptr;
    IccProfile profile = sourceProfileFrom({chunk.chunk.bytes, chunk.chunk.size});
    WebPDemuxReleaseChunkIterator(&chunk);
    return profile;
}

class WebpAnimation final : public AnimationDecoder {
public:
    WebpAnimation(FileBytes bytes, AnimDecoderPointer decoder, const WebPAnimInfo& info,
                  int framesBegun)
        : AnimationDecoder(int(info.canvas_width), int(info.canvas_height), int(info.frame_count),
                           int(info.loop_count)),
          bytes_(std::move(bytes)), decoder_(std::move(decoder)), framesBegun_(framesBegun) {
        setSourceProfile(embeddedProfile(decoder_.get()));
    }

private:
    bool composeNext(int, Image& out, int& delayMs) override {
        if (!WebPAnimDecoderHasMoreFrames(decoder_.get()))
            return false;
        std::uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder_.get(), &rgba, &timestamp))
            throw ImagingError(ImagingError::Kind::Corrupt,
                               "The WebP decoder could not decode its picture.");
        // The decoder gives the time at which each frame ends.
        delayMs = timestamp - lastTimestamp_;
        lastTimestamp_ = timestamp;
        copyRgba(rgba, std::size_t(width()) * 4, width(), height(), out);
        return true;
    }

    void restart() override {
        WebPAnimDecoderReset(decoder_.get());
        lastTimestamp_ = 0;
    }

    std::string endNote() const override {
        if (framesBegun_ > frameCount())
            return "Frame " + std::to_string(frameCount() + 1) +
                   " is missing: the file ends inside it.";
        return {};
    }

    FileBytes bytes_; // the decoder reads from these for as long as it lives
    AnimDecoderPointer decoder_;
    int framesBegun_;
    int lastTimestamp_ = 0;
};

} // namespace

std::unique_ptr<AnimationDecoder> openWebpAnimation(FileBytes bytes) {
    int width = 0;
    int height = 0;
    if (!isAnimated(bytes, width, height))
        return nullptr;
    checkPixelLimit(width, height);
    AnimDecoderPointer decoder = newDecoder(bytes);
    int framesBegun = 0;
    if (!decoder) {
        // The demuxer refuses a file that stops inside a chunk: keep the frames before it.
        bytes = wholeChunks(bytes, framesBegun);
        decoder = newDecoder(bytes);
        if (!decoder)
            throw ImagingError(ImagingError::Kind::Corrupt,
                               "The animated WebP file is damaged: its frames cannot be found.");
    }
    WebPAnimInfo info;
    if (!WebPAnimDecoderGetInfo(decoder.get(), &info))
        throw ImagingError(ImagingError::Kind::Corrupt, "The animated WebP file is damaged.");
    if (std::max(int(info.frame_count), framesBegun) < 2)
        return nullptr;
    checkPixelLimit(info.canvas_width, info.canvas_height);
    return std::make_unique<WebpAnimation>(std::move(bytes), std::move(decoder), info, framesBegun);
}

} // namespace vistorn::imaging
