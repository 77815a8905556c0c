#pragma once
// What view-bench's rows share: a peer tool timed in the same run, the printed row, and the
// process's memory from /proc.

#include "BenchSupport.h"
#include "ProcessFigures.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vistorn::bench {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
inline long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stol(line.substr(field.size() + 1));
    return 0;
}

// A peer tool run `runs` times, process start included.
inline std::vector<double> timeCommand(const QString& program, const QStringList& arguments,
                                       int runs = 3) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        const int status = QProcess::execute(program, arguments);
        if (status != 0) {
            std::fprintf(stderr, "%s failed (%d); is it installed?\n", qPrintable(program), status);
            std::exit(1);
        }
        times.push_back(msSince(timer));
    }
    return times;
}

inline void row(const char* what, const std::vector<double>& values) {
    std::printf("%-38s best %8.1f ms   median %8.1f ms   (", what, best(values), median(values));
    for (double value : values)
        std::printf(" %.1f", value);
    std::printf(" )\n");
}

} // namespace vistorn::bench
