#pragma once
// Every picture on its way to the screen passes here: its numbers converted from the
// profile the file gave them into the monitor's, as DisplayProfile says, unless the user
// turned colour management off. The picture kept for editing and saving is never touched.

#include "imaging/ConvertWhileDecoding.h"
#include "imaging/Image.h"

#include <memory>

namespace vistorn::platform {

// The picture as the monitor should get its numbers; the same picture, uncopied, when
// colour management is off or nothing needs converting. Safe on any thread; `threads`
// splits a large picture's rows between that many threads.
std::shared_ptr<const imaging::Image> forMonitor(std::shared_ptr<const imaging::Image> picture,
                                                 int threads = 1);
imaging::Image forMonitor(imaging::Image picture);

// A converter into the monitor's profile of this moment that works alongside a decode
// (ConvertWhileDecoding): its finish() then gives what forMonitor would. Null when colour
// management is off.
std::shared_ptr<imaging::ConvertWhileDecoding> forMonitorWhileDecoding();
// What such a converter made of the decoded `picture`, as forMonitor gives it.
std::shared_ptr<const imaging::Image> forMonitor(imaging::ConvertWhileDecoding& converter,
                                                 std::shared_ptr<const imaging::Image> picture,
                                                 int threads);

// The picture in sRGB, what a page gets whatever the monitor.
imaging::Image forSrgb(imaging::Image picture);

} // namespace vistorn::platform
