#include "imaging/JpegErrors.h"

namespace vistorn::imaging {

namespace {

extern "C" void onJpegError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings are ignored, as cameras write many slightly odd files, except the one that
// says the data ended early: the rest of the picture would be grey.
extern "C" void onJpegMessage(j_common_ptr info, int level) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        manager->truncated = true;
}

} // namespace

jpeg_error_mgr* installJpegErrorHandlers(JpegErrorManager& manager) {
    jpeg_error_mgr* base = jpeg_std_error(&manager.base);
    manager.base.error_exit = onJpegError;
    manager.base.emit_message = onJpegMessage;
    manager.message[0] = '\0';
    manager.truncated = false;
    return base;
}

} // namespace vistorn::imaging
