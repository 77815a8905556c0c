#pragma once
// Shrinks a picture that comes a band of rows at a time, top to bottom, by averaging boxes
// of shrink × shrink pixels (those on the right and bottom edges average what they hold), so
// a small copy comes out of a pass that has the rows anyway, holding one row of sums.

#include "imaging/Image.h"

#include <cstdint>
#include <vector>

namespace vistorn::imaging {

class BoxShrinker {
public:
    // For a picture of width × height pixels of `channels` (1 to 4) bytes each.
    BoxShrinker(int width, int height, int channels, int shrink);

    // The next `count` rows, `width × channels` bytes each, one after another.
    void add(const std::uint8_t* rows, int count);
    // The shrunk picture; complete once every row was added.
    const Image& result() const { return out; }

private:
    void finishRowOfBoxes();

    int width, height, channels, shrink;
    Image out;
    std::vector<std::uint32_t> sums;
    int rowsAdded = 0;
    int rowsInBox = 0;
};

} // namespace vistorn::imaging
