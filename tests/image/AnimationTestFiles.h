#pragma once
// Animated files of solid-coloured frames for the player's and the viewer's tests, written
// with the engine tests' writers (giflib, libwebp's muxer, APNG chunk by chunk).

#include "AnimationFixtures.h"

#include <QFile>
#include <QString>
#include <vector>

namespace vistorn::test {

inline const std::vector<imaging::testing::Rgb> FrameColours = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
    {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {0, 0, 0}};

inline void WriteBytes(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) !=
            qint64(bytes.size()))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Frame i is FrameColours[i % 8] all over; `loop` is the NETSCAPE2.0 count (-1: none, so it
// plays once; 0: forever).
inline std::vector<std::uint8_t> ColourGif(int width, int height, const std::vector<int>& delaysCs,
                                           int loop) {
    imaging::testing::GifAnimation gif;
    gif.screenWidth = width;
    gif.screenHeight = height;
    gif.palette = FrameColours;
    gif.loop = loop;
    for (std::size_t i = 0; i < delaysCs.size(); ++i) {
        auto frame = imaging::testing::gifFrame(0, 0, width, height, std::uint8_t(i % 8));
        frame.delayCs = delaysCs[i];
        gif.frames.push_back(std::move(frame));
    }
    return imaging::testing::writeGif(gif);
}

} // namespace vistorn::test
