#pragma once
// What the viewing benchmarks share: a photo-like test picture, a clock, an event pump that
// waits for a condition, and the best and median of a few runs.

#include "imaging/Imaging.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vistorn::bench {

// A photo-like picture: soft gradients, rings and fine noise, so the JPEG carries as many
// coefficients as a detailed photograph rather than flat blocks.
inline imaging::Image detailedPicture(int width, int height, unsigned seed) {
    imaging::Image image(width, height, 3);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* p = image.row(y);
        for (int x = 0; x < width; ++x, p += 3) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 27) - 16;
            const double dx = x - width * 0.4, dy = y - height * 0.55;
            const double ring = 40.0 * std::sin(std::sqrt(dx * dx + dy * dy) * 0.05 + seed);
            const int r = 60 + x * 140 / width + int(ring) + noise;
            const int g = 50 + y * 150 / height - int(ring) + noise;
            const int b = 120 + int(50 * std::sin(x * 0.013 + y * 0.007)) + noise;
            p[0] = std::uint8_t(std::clamp(r, 0, 255));
            p[1] = std::uint8_t(std::clamp(g, 0, 255));
            p[2] = std::uint8_t(std::clamp(b, 0, 255));
        }
    }
    return image;
}

inline double msSince(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

// Runs the event loop until `done` holds; false after `timeoutMs`. It sleeps between
// events as the program's own loop does, so the waiting takes no core from the work that
// is timed; the ticks only let the timeout be seen.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline double best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace vistorn::bench
