#pragma once
// Numbers of app.inf are used only inside the range the program can work with; the
// file keeps what it holds until a normal close writes the real values.

#include <QtGlobal>

namespace vistorn {

inline constexpr int kMaxSlideSeconds = 3600;
inline constexpr int kMaxThumbSide = 1024;
inline constexpr int kMinThumbSide = 16;

// 0 (missing or no number) keeps the current size.
inline int SaneThumbSide(int side) {
    return side <= 0 ? 0 : qBound(kMinThumbSide, side, kMaxThumbSide);
}

inline int SaneSlideDelayMs(int seconds) {
    return qBound(1, seconds, kMaxSlideSeconds) * 1000;
}

inline int SaneThumbQuality(int quality) {
    return qBound(0, quality, 2);
}

inline int SaneSavePolicy(int policy) {
    return qBound(0, policy, 2);
}

} // namespace vistorn
