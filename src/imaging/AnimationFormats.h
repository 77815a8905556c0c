#pragma once
// The decoders behind AnimationDecoder::open, one per format. Each returns null when the
// bytes hold no animation, and keeps the bytes for as long as it decodes from them.

#include "imaging/Animation.h"
#include "imaging/FileBytes.h"

#include <memory>

namespace vistorn::imaging {

std::unique_ptr<AnimationDecoder> openGifAnimation(FileBytes bytes);
std::unique_ptr<AnimationDecoder> openWebpAnimation(FileBytes bytes);
std::unique_ptr<AnimationDecoder> openPngAnimation(FileBytes bytes);

} // namespace vistorn::imaging
