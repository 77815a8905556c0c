#pragma once
// Where the cells of a thumbnail strip lie: thumbnails of one size in as many columns as fit
// the viewport's width, each padded for the selection frame, with room below for its caption.
// A snapshot of the strip at one moment; rectangles are in viewport coordinates unless they
// say content (before scrolling).

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>
#include <utility>

namespace vistorn::widgets {

struct StripGeometry {
    static constexpr int FrameWidth = 3;           // the selection frame
    static constexpr int Padding = FrameWidth + 1; // frame plus a pixel of air around the thumbnail

    QSize thumb;       // thumbnail size
    int bottomGap = 0; // room below each thumbnail for its caption
    QSize view;        // the viewport
    int scroll = 0;    // the vertical scroll bar's value
    int count = 0;     // items

    int cellWidth() const { return thumb.width() + 2 * Padding; }
    int cellHeight() const { return thumb.height() + 2 * Padding + bottomGap; }
    int columns() const;
    int rows() const;
    int contentHeight() const { return rows() * cellHeight(); }
    // Rows that fit wholly in the view, at least one.
    int pageRows() const;

    QRect contentCellRect(int index) const;
    QRect cellRect(int index) const;
    // The thumbnail and caption areas of a cell.
    QRect thumbRect(const QRect& cell) const;
    QRect captionRect(const QRect& cell) const;

    // First and last index with any part in the view; last < first when none.
    std::pair<int, int> visibleRange() const;
    // The item whose cell holds a viewport point; -1 for none.
    int indexAt(const QPoint& position) const;
    // The item a navigation key (arrows, Home, End, Page Up/Down) moves the selection to,
    // from `current` (-1 for none) among `items`; -1 for none, nothing for another key.
    std::optional<int> keyTarget(int key, int current, int items) const;
};

} // namespace vistorn::widgets
