/*
 * Every caller gets the same function-local mutex, created on first call.
 */
#include "imaging/ExivLock.h"

namespace vistorn::imaging {

std::mutex& exivMutex() {
    static std::mutex lock;
    return lock;
}

} // namespace vistorn::imaging
