/*
 * Box-averages a picture that arrives in bands of rows. add sums each incoming row into one
 * running total per output column and channel. finishRowOfBoxes divides those totals into one
 * output row and clears them, once shrink rows have arrived or the last row has. The output size
 * rounds up, so 5 × 5 shrunk by 2 gives 3 × 3.
 */
#include "imaging/BoxShrinker.h"

#include <algorithm>

namespace vistorn::imaging {

// A shrink below 1 is raised to 1, so the output keeps the input's size.
BoxShrinker::BoxShrinker(int width_, int height_, int channels_, int shrink_)
    : width(width_), height(height_), channels(channels_), shrink(std::max(1, shrink_)),
      out((width + shrink - 1) / shrink, (height + shrink - 1) / shrink, channels),
      sums(std::size_t(out.width()) * std::size_t(channels), 0) {}

void BoxShrinker::add(const std::uint8_t* rows, int count) {
    const auto ch = std::size_t(channels);
    // Rows past the declared height are ignored.
    for (int row = 0; row < count && rowsAdded < height; ++row, ++rowsAdded) {
        const std::uint8_t* in = rows + std::size_t(row) * std::size_t(width) * ch;
        for (int x = 0; x < width; ++x, in += ch) {
            // Column x adds into box x / shrink.
            std::uint32_t* sum = sums.data() + std::size_t(x / shrink) * ch;
            for (std::size_t c = 0; c < ch; ++c)
                sum[c] += in[c];
        }
        // rowsAdded is still this row's index here, so the last row closes a partial box.
        if (++rowsInBox == shrink || rowsAdded + 1 == height)
            finishRowOfBoxes();
    }
}

void BoxShrinker::finishRowOfBoxes() {
    // With shrink 2 and height 5, rows 1, 3 and 4 close output rows 0, 1 and 2; the last output
    // row averages one row.
    std::uint8_t* target = out.row(rowsAdded / shrink);
    const auto ch = std::size_t(channels);
    for (int box = 0; box < out.width(); ++box) {
        // Edge boxes divide by what they hold: with width 5 and shrink 2, box 2 has one column, so
        // count is 1 × rowsInBox. Adding count/2 rounds to the nearest value.
        const auto count = std::uint32_t(std::min(shrink, width - box * shrink) * rowsInBox);
        for (std::size_t c = 0; c < ch; ++c, ++target) {
            std::uint32_t& sum = sums[std::size_t(box) * ch + c];
            *target = std::uint8_t((sum + count / 2) / count);
            // Cleared so the next row of boxes starts from zero.
            sum = 0;
        }
    }
    rowsInBox = 0;
}

} // namespace vistorn::imaging
