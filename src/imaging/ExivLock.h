#pragma once

#include <mutex>

namespace vistorn::imaging {

// exiv2 keeps process-wide tables that it does not guard itself; every use holds this.
std::mutex& exivMutex();

} // namespace vistorn::imaging
