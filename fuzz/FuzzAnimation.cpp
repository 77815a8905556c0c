// Arbitrary bytes through the animation decoder: every frame it gives, then a rewind and the
// first frame again. Errors and notes are expected; crashes, leaks, undefined behaviour and
// canvases of the wrong shape are findings.
#include "imaging/Animation.h"
#include "imaging/ImagingError.h"
#include "imaging/Limits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace vistorn::imaging;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setPixelLimit(4'000'000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A frame can be a few bytes that repeat a whole canvas; a cap keeps single inputs cheap.
    constexpr int kMaxFrames = 64;
    try {
        auto decoder = AnimationDecoder::open(std::vector<std::uint8_t>(data, data + size));
        if (!decoder)
            return 0;
        AnimationFrame frame;
        for (int i = 0; i < kMaxFrames && decoder->next(frame); ++i)
            if (frame.canvas.width() != decoder->width() ||
                frame.canvas.height() != decoder->height() || frame.canvas.channels() != 4 ||
                frame.index != i)
                __builtin_trap();
        decoder->rewind();
        if (decoder->next(frame) && frame.index != 0)
            __builtin_trap();
    } catch (const ImagingError&) {
    }
    return 0;
}
