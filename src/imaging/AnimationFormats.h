#pragma once
// The decoders behind AnimationDecoder::open, one per format. Each returns null when the
// file holds no animation. GIF and APNG keep the source and read it as they decode; WebP
// keeps the bytes.

#include "imaging/Animation.h"
#include "imaging/AnimationSource.h"
#include "imaging/FileBytes.h"

#include <memory>

namespace vistorn::imaging {

std::unique_ptr<AnimationDecoder> openGifAnimation(std::unique_ptr<AnimationSource> source);
std::unique_ptr<AnimationDecoder> openWebpAnimation(FileBytes bytes);
std::unique_ptr<AnimationDecoder> openPngAnimation(std::unique_ptr<AnimationSource> source);

} // namespace vistorn::imaging
