#pragma once

// Internal to the JPEG code: libjpeg reports errors through callbacks, and these jump back
// to the caller with the message instead of ending the program. Functions that use it
// must hold no C++ objects with destructors between setjmp and the libjpeg calls.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace vistorn::imaging {

struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated; // the data ended before the image did
};

// Installs the handlers on `manager` and returns it for cinfo.err.
jpeg_error_mgr* installJpegErrorHandlers(JpegErrorManager& manager);

} // namespace vistorn::imaging
