#pragma once
// The process's own CPU time and peak resident memory, for benchmarks that report what a
// piece of work costs beside how long it takes (Linux).

#include <ctime>
#include <fstream>
#include <string>

namespace vistorn::bench {

// CPU time of every thread of the process so far, in milliseconds.
inline double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Peak resident memory in MB (VmHWM); 0 where it cannot be read.
inline double peakMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Sets the peak back to the current resident memory; false where the kernel does not let it.
inline bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

} // namespace vistorn::bench
