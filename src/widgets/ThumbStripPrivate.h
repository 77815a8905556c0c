/*
 * ThumbStrip::Private ties the items to the loader that fills their thumbnails, and holds the look
 * and selection from which the strip's geometry and thumbnail box are built on demand. Loads come
 * back through arrived, which repaints the item and reports a failure. Selection changes go
 * through select, which repaints the old and new cells, scrolls, and tells the owner only when the
 * user chose.
 */
#pragma once
// The thumbnail strip's inner state: the items, the selection and the look, and the parts
// that load and draw them. ThumbStrip.cpp holds what the strip does with them.

#include "imaging/Thumbnail.h"
#include "widgets/SingleImageDisplay.h"
#include "widgets/StripGeometry.h"
#include "widgets/StripItems.h"
#include "widgets/StripPainter.h"
#include "widgets/ThumbStrip.h"
#include "widgets/ThumbnailLoader.h"

#include <QScrollBar>
#include <QSet>
#include <algorithm>

namespace vistorn::widgets {

// Any value other than None or Linear maps to Lanczos3.
inline imaging::Filter engineFilter(ThumbStrip::Filter filter) {
    return filter == ThumbStrip::Filter::None     ? imaging::Filter::None
           : filter == ThumbStrip::Filter::Linear ? imaging::Filter::Linear
                                                  : imaging::Filter::Lanczos3;
}

struct ThumbStrip::Private {
    explicit Private(ThumbStrip* owner)
        : q(owner), loader(owner, items, ThumbStrip::CachedThumbnails,
                           [this](const StripItem& item) { arrived(item); }) {
        // The first box comes from the defaults below (120x90, Lanczos, no camera previews);
        // setBox also empties the loader's cache.
        loader.setBox(thumbnailBox());
    }

    ThumbStrip* q;
    StripItems items; // outlives the loader, which holds on to the pending ones
    ThumbnailLoader loader;

    int selected = -1;
    QSize thumbSize{120, 90};
    bool cameraPreviews = false;
    int bottomGap = 18;
    StripLook look;
    ThumbStrip::Filter filter = ThumbStrip::Filter::Lanczos;
    ThumbStrip::DisplayMode mode = ThumbStrip::DisplayMode::Thumbnails;
    SingleImageDisplay single;
    QSet<int> pressedKeys; // a key let go counts only when it went down here

    bool singleImage() const { return mode == ThumbStrip::DisplayMode::SingleImage; }

    StripGeometry stripGeometry() const {
        return {.thumb = thumbSize,
                .bottomGap = bottomGap,
                .view = q->viewport()->size(),
                .scroll = q->verticalScrollBar()->value(),
                .count = items.count()};
    }

    imaging::ThumbnailBox thumbnailBox() const {
        return {thumbSize.width(), thumbSize.height(), engineFilter(filter), cameraPreviews};
    }

    void updateScrollBars() {
        const StripGeometry layout = stripGeometry();
        QScrollBar* bar = q->verticalScrollBar();
        const int height = layout.view.height();
        // Single-image mode pins the range to 0. Otherwise only content taller than the view
        // scrolls: content 500 high in a 300-high view gives 0 to 200.
        bar->setRange(0, singleImage() ? 0 : std::max(0, layout.contentHeight() - height));
        bar->setPageStep(std::max(1, height));
        // An arrow or wheel step moves a third of a cell, and never less than one pixel.
        bar->setSingleStep(std::max(1, layout.cellHeight() / 3));
    }

    void updateItem(const StripItem& item) {
        if (singleImage()) {
            // Only the displayed item is drawn in single-image mode, so the whole viewport
            // repaints for it and any other item is ignored.
            if (item.index == single.displayed())
                q->viewport()->update();
            return;
        }
        q->viewport()->update(q->itemRect(item.index));
    }

    void arrived(const StripItem& item) {
        updateItem(item);
        // The item is repainted before itemFailed is raised, so the owner sees it already marked
        // as failed.
        if (item.failed)
            Q_EMIT q->itemFailed(item.index, item.source);
    }

    void select(int index, bool byUser) {
        // An out-of-range index clears the selection. Cells repaint only when the selection
        // changes, but a valid index is scrolled into view even when it was already selected.
        if (!items.valid(index))
            index = -1;
        const int before = selected;
        selected = index;
        if (before != index) {
            if (items.valid(before))
                updateItem(items.at(before));
            if (index >= 0)
                updateItem(items.at(index));
        }
        if (index >= 0)
            q->scrollToItem(index);
        if (byUser && index >= 0)
            Q_EMIT q->imageSelected(q, index);
    }
};

} // namespace vistorn::widgets
