/*
 * Opens a GIF, WebP or PNG as an animation and steps through its frames. open sniffs the format
 * from a file's first bytes or from bytes in memory and hands a source to that format's decoder;
 * other formats give null. next asks composeNext for each frame in turn, stamps it with the colour
 * profile, delay and index, and ends for good after the last or first damaged frame, leaving a
 * note; rewind starts again at frame zero.
 */
#include "imaging/Animation.h"

#include "imaging/AnimationFormats.h"
#include "imaging/AnimationSource.h"
#include "imaging/FileBytes.h"
#include "imaging/FormatSniffer.h"
#include "imaging/ImagingError.h"

#include <span>

namespace vistorn::imaging {

namespace {

// Only these formats animate; the first bytes tell, so other files are never read whole.
constexpr std::size_t kSignatureBytes = 16;

bool canAnimate(ImageFormat format) {
    return format == ImageFormat::Gif || format == ImageFormat::WebP || format == ImageFormat::Png;
}

std::unique_ptr<AnimationDecoder> openAnimation(ImageFormat format,
                                                std::unique_ptr<AnimationSource> source) {
    switch (format) {
    case ImageFormat::Gif:
        return openGifAnimation(std::move(source));
    case ImageFormat::WebP:
        // The WebP decoder takes the whole file's bytes rather than a source.
        return openWebpAnimation(source->readAll());
    case ImageFormat::Png:
        return openPngAnimation(std::move(source));
    default:
        return nullptr;
    }
}

} // namespace

// Stored delays under 20 ms show for 100 ms: 0 or 10 become 100, while 20 stays 20.
int shownDelayMs(int storedMs) noexcept {
    return storedMs < 20 ? 100 : storedMs;
}

std::unique_ptr<AnimationDecoder> AnimationDecoder::open(const std::string& path) {
    const ImageFormat format = sniffFormat(readFileStart(path, kSignatureBytes), "");
    if (!canAnimate(format))
        return nullptr;
    return openAnimation(format, AnimationSource::fromFile(path));
}

// No canAnimate check here: openAnimation returns null for any format it does not handle.
std::unique_ptr<AnimationDecoder> AnimationDecoder::open(std::vector<std::uint8_t> bytes) {
    FileBytes held(bytes.begin(), bytes.end());
    const ImageFormat format = sniffFormat(held, "");
    return openAnimation(format, AnimationSource::fromMemory(std::move(held)));
}

AnimationDecoder::AnimationDecoder(int width, int height, int frameCount, int loopCount)
    : width_(width), height_(height), frameCount_(frameCount), loopCount_(loopCount) {}

AnimationDecoder::~AnimationDecoder() = default;

// Once ended, every later call returns false until rewind.
bool AnimationDecoder::next(AnimationFrame& frame) {
    if (ended_)
        return false;
    int delayMs = 0;
    try {
        if (!composeNext(nextIndex_, frame.canvas, delayMs)) {
            ended_ = true;
            note_ = endNote();
            return false;
        }
    } catch (const ImagingError& error) {
        ended_ = true;
        // Frames are numbered from 1 in the note: a failure at index 4 reads "Frame 5 is damaged".
        note_ = "Frame " + std::to_string(nextIndex_ + 1) + " is damaged: " + error.what();
        return false;
    }
    frame.canvas.setSourceProfile(sourceProfile_);
    frame.delayMs = delayMs;
    frame.index = nextIndex_++;
    return true;
}

void AnimationDecoder::rewind() {
    restart();
    nextIndex_ = 0;
    ended_ = false;
    note_.clear();
}

} // namespace vistorn::imaging
