#include "imaging/RenameNoReplace.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vistorn::imaging {

namespace {

int renameInOneStep(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

std::atomic<RenameStep> renameStep{&renameInOneStep};

} // namespace

void setRenameStepForTesting(RenameStep step) {
    renameStep = step ? step : &renameInOneStep;
}

int renameNoReplace(const std::string& from, const std::string& to) {
    if (renameStep.load()(from.c_str(), to.c_str()) == 0)
        return 0;
    const int refused = errno;
    if (refused != EINVAL && refused != ENOSYS)
        return refused;
    // The flag is not understood here. A plain rename(2) would replace a file created
    // under the new name meanwhile; link(2) never replaces. Where the file system cannot
    // link either, the rename is refused rather than risk replacing a file.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str()); // the name just made, so the file keeps only its old one
        return error;
    }
    return 0;
}

} // namespace vistorn::imaging
