#pragma once
// The strip's single-image mode: one item fills the strip, its image fitted into the
// thumbnail box at the centre. The strip keeps no source for such items; it asks its owner
// for an item's picture by the item's number when it has to draw it, and holds at most two
// of the pictures it was handed.

#include "widgets/StripItems.h"
#include "widgets/StripPainter.h"
#include "widgets/ThumbnailCache.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

class QPainter;

namespace vistorn::widgets {

class SingleImageDisplay {
public:
    static constexpr int HeldImages = 2;

    // Asks the owner for the picture of the item with this number; null while it has none.
    using Request = std::function<QImage(int number)>;

    int displayed() const { return displayed_; }
    void setDisplayed(int index) { displayed_ = index; }

    // Where the thumbnail box lies in a view of `view` size: centred.
    static QRect thumbBox(const QSize& view, const QSize& thumb);

    // Fills the view with the strip colour and draws the displayed item, asking for its
    // picture when none is held.
    void paint(QPainter& painter, const QSize& view, const QSize& thumb, const StripLook& look,
               StripItem* item, bool selected, const Request& request);

    void forget(quint64 id) { held_.remove(id); }
    void clear() { held_.clear(); }
    int heldCount() const { return held_.size(); }

private:
    int displayed_ = -1;
    ThumbnailCache held_{HeldImages};
};

} // namespace vistorn::widgets
