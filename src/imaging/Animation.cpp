#include "imaging/Animation.h"

#include "imaging/AnimationFormats.h"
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

std::unique_ptr<AnimationDecoder> openAnimation(FileBytes bytes) {
    switch (sniffFormat(bytes, "")) {
    case ImageFormat::Gif:
        return openGifAnimation(std::move(bytes));
    case ImageFormat::WebP:
        return openWebpAnimation(std::move(bytes));
    case ImageFormat::Png:
        return openPngAnimation(std::move(bytes));
    default:
        return nullptr;
    }
}

} // namespace

int shownDelayMs(int storedMs) noexcept {
    return storedMs < 20 ? 100 : storedMs;
}

std::unique_ptr<AnimationDecoder> AnimationDecoder::open(const std::string& path) {
    if (!canAnimate(sniffFormat(readFileStart(path, kSignatureBytes), "")))
        return nullptr;
    return openAnimation(readFileBytes(path));
}

std::unique_ptr<AnimationDecoder> AnimationDecoder::open(std::vector<std::uint8_t> bytes) {
    return openAnimation(FileBytes(bytes.begin(), bytes.end()));
}

AnimationDecoder::AnimationDecoder(int width, int height, int frameCount, int loopCount)
    : width_(width), height_(height), frameCount_(frameCount), loopCount_(loopCount) {}

AnimationDecoder::~AnimationDecoder() = default;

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
        note_ = "Frame " + std::to_string(nextIndex_ + 1) + " is damaged: " + error.what();
        return false;
    }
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
