// The strip is the face: it keeps the items, the selection and the look, and hands the
// parts their jobs. StripGeometry says where cells lie, ThumbnailLoader brings pictures from
// the workers into the bounded cache, StripPainter draws the cells.

#include "widgets/ThumbStrip.h"

#include "widgets/ThumbStripPrivate.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace vistorn::widgets {

ThumbStrip::ThumbStrip(QWidget* parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Private>(this)) {
    // The look starts from the widget's font and palette; the setters below replace parts of it.
    d->look.captionFont = font();
    d->look.captionColor = palette().color(QPalette::Text);
    d->look.stripColor = palette().color(QPalette::Window);
    d->look.thumbColor = palette().color(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole viewport on every paint, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ThumbStrip::viewMoved);
    d->updateScrollBars();
}

ThumbStrip::~ThumbStrip() {
    // Workers are done before any part of the strip goes.
    d->loader.shutdown();
}

int ThumbStrip::addItem() {
    return addItems({QString()});
}

int ThumbStrip::addItems(const QStringList& captions) {
    // New items have no source, so nothing is loaded for them until setItemSource or setItemImage.
    const int first = d->items.count();
    for (const QString& caption : captions)
        d->items.append().caption = caption;
    d->updateScrollBars();
    viewport()->update();
    return first;
}

void ThumbStrip::removeItem(int index) {
    if (!d->items.valid(index))
        return;
    // Loader and single-image cache forget the item before remove() frees its StripItem.
    d->loader.forget(d->items.at(index));
    d->single.forget(d->items.at(index).id);
    d->items.remove(index);
    // Indices after the removed item shift down by one: removing 2 with 5 selected leaves 4
    // selected.
    if (d->selected == index)
        d->selected = -1;
    else if (d->selected > index)
        --d->selected;
    const int displayed = d->single.displayed();
    if (displayed == index)
        d->single.setDisplayed(-1);
    else if (displayed > index)
        d->single.setDisplayed(displayed - 1);
    d->updateScrollBars();
    viewport()->update();
}

bool ThumbStrip::reorder(const QList<int>& newOrder) {
    // Ids are taken before reordering because indices change; an invalid index gives id 0, which
    // indexOfItem maps back to -1.
    const quint64 selected = itemId(d->selected);
    const quint64 displayed = itemId(d->single.displayed());
    if (!d->items.reorder(newOrder))
        return false;
    d->selected = indexOfItem(selected);
    if (displayed != 0)
        d->single.setDisplayed(indexOfItem(displayed));
    // scrollToItem does nothing when no item is selected.
    scrollToItem(d->selected);
    viewport()->update();
    return true;
}

void ThumbStrip::clear() {
    // The loader is told first, while the items it refers to still exist.
    d->loader.voidAll();
    d->loader.cache().clear();
    d->single.clear();
    d->single.setDisplayed(-1);
    d->items.clear();
    d->selected = -1;
    d->updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

int ThumbStrip::count() const {
    return d->items.count();
}

void ThumbStrip::setItemSource(int index, const QString& file) {
    if (!d->items.valid(index))
        return;
    StripItem& item = d->items.at(index);
    // The same file keeps what was loaded for it.
    if (item.source == file)
        return;
    item.source = file;
    // A new source drops any handed-in image, the failed mark and what the loader holds for the
    // old one.
    item.given = QImage();
    item.failed = false;
    d->loader.forget(item);
    d->updateItem(item);
}

QString ThumbStrip::itemSource(int index) const {
    return d->items.valid(index) ? d->items.at(index).source : QString();
}

void ThumbStrip::setItemImage(int index, const QImage& image) {
    if (!d->items.valid(index))
        return;
    StripItem& item = d->items.at(index);
    // A queued load is cancelled so its late result cannot replace the image handed in here.
    d->loader.cancel(item);
    // An item that can load itself again shares the bounded cache, so a large folder
    // holds no more decoded thumbnails than that; only an item without a source keeps its own.
    if (item.source.isEmpty()) {
        // paintEvent draws `given` when it is set, so the cached copy is removed rather than left
        // to be used.
        d->loader.cache().remove(item.id);
        item.given = image;
    } else {
        item.given = QImage();
        d->loader.cache().insert(item.id, image);
    }
    d->updateItem(item);
}

QImage ThumbStrip::loadItemNow(int index) {
    if (!d->items.valid(index))
        return {};
    StripItem& item = d->items.at(index);
    // Decodes on the calling thread; a queued load is cancelled first so it cannot overwrite this
    // result. An item without a source returns a null image.
    d->loader.cancel(item);
    if (item.source.isEmpty())
        return {};
    const QImage image = d->loader.decodeNow(item);
    // A failed decode marks the item for the placeholder and removes any older cached thumbnail so
    // it is not drawn.
    item.failed = image.isNull();
    if (image.isNull())
        d->loader.cache().remove(item.id);
    else
        d->loader.cache().insert(item.id, image);
    d->arrived(item);
    return image;
}

void ThumbStrip::redrawItem(int index) {
    if (!d->items.valid(index))
        return;
    StripItem& item = d->items.at(index);
    // Drops everything held for the item so it is fetched again: its source decoded anew or, in
    // single-image mode, the owner asked again.
    item.given = QImage();
    item.failed = false;
    d->loader.forget(item);
    d->single.forget(item.id);
    d->updateItem(item);
}

void ThumbStrip::setItemCaption(int index, const QString& caption) {
    if (!d->items.valid(index))
        return;
    d->items.at(index).caption = caption;
    d->updateItem(d->items.at(index));
}

QString ThumbStrip::itemCaption(int index) const {
    return d->items.valid(index) ? d->items.at(index).caption : QString();
}

quint64 ThumbStrip::itemId(int index) const {
    return d->items.valid(index) ? d->items.at(index).id : 0;
}

int ThumbStrip::indexOfItem(quint64 id) const {
    const StripItem* item = d->items.find(id);
    return item ? item->index : -1;
}

void ThumbStrip::setItemNumber(int index, int number) {
    if (!d->items.valid(index))
        return;
    StripItem& item = d->items.at(index);
    item.number = number;
    d->single.forget(item.id); // another number is another picture
    d->updateItem(item);
}

int ThumbStrip::itemNumber(int index) const {
    return d->items.valid(index) ? d->items.at(index).number : 0;
}

int ThumbStrip::selectedIndex() const {
    return d->selected;
}

void ThumbStrip::setSelectedIndex(int index) {
    d->select(index, false);
}

void ThumbStrip::setThumbSize(int width, int height) {
    // Sizes are clamped to at least 1x1; an unchanged size returns before the loader is reset.
    const QSize size(std::max(1, width), std::max(1, height));
    if (size == d->thumbSize)
        return;
    d->thumbSize = size;
    // Thumbnails of the old size would be drawn scaled; decode them again.
    d->loader.setBox(d->thumbnailBox());
    // paintFitted never enlarges, so a picture handed in for a smaller box would stay small; the
    // held pictures are asked for again.
    d->single.clear();
    d->updateScrollBars();
    viewport()->update();
}

int ThumbStrip::thumbWidth() const {
    return d->thumbSize.width();
}

int ThumbStrip::thumbHeight() const {
    return d->thumbSize.height();
}

void ThumbStrip::setBottomGap(int pixels) {
    d->bottomGap = std::max(0, pixels);
    d->updateScrollBars();
    viewport()->update();
}

void ThumbStrip::setCaptionFont(const QFont& font, const QColor& color) {
    d->look.captionFont = font;
    d->look.captionColor = color;
    viewport()->update();
}

void ThumbStrip::setStripColor(const QColor& color) {
    d->look.stripColor = color;
    viewport()->update();
}

void ThumbStrip::setThumbColor(const QColor& color) {
    d->look.thumbColor = color;
    viewport()->update();
}

void ThumbStrip::setFilter(Filter filter) {
    if (filter == d->filter)
        return;
    d->filter = filter;
    // The filter changes how thumbnails look, so the loader is given the box again as for a new
    // size.
    d->loader.setBox(d->thumbnailBox());
    viewport()->update();
}

void ThumbStrip::setCameraPreviews(bool use) {
    if (use == d->cameraPreviews)
        return;
    d->cameraPreviews = use;
    d->loader.setBox(d->thumbnailBox());
    viewport()->update();
}

void ThumbStrip::reloadImages() {
    d->loader.setBox(d->thumbnailBox());
    viewport()->update();
}

ThumbStrip::Filter ThumbStrip::filter() const {
    return d->filter;
}

void ThumbStrip::setFrameColor(const QColor& color) {
    d->look.frameColor = color;
    viewport()->update();
}

void ThumbStrip::setImageBorderColor(const QColor& color) {
    d->look.borderColor = color;
    viewport()->update();
}

void ThumbStrip::setDisplayMode(DisplayMode mode) {
    if (mode == d->mode)
        return;
    d->mode = mode;
    d->single.clear();
    // Single-image mode scrolls nothing: the bar is turned off and reset to 0.
    setVerticalScrollBarPolicy(d->singleImage() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setValue(0);
    d->updateScrollBars();
    viewport()->update();
}

ThumbStrip::DisplayMode ThumbStrip::displayMode() const {
    return d->mode;
}

int ThumbStrip::displayedIndex() const {
    // The displayed index may be -1 or left past the end; both are reported as -1.
    return d->items.valid(d->single.displayed()) ? d->single.displayed() : -1;
}

void ThumbStrip::displayItem(int index) {
    // An invalid or already displayed index causes no repaint.
    if (!d->items.valid(index) || index == d->single.displayed())
        return;
    d->single.setDisplayed(index);
    viewport()->update();
}

int ThumbStrip::columnCount() const {
    return d->stripGeometry().columns();
}

QRect ThumbStrip::itemRect(int index) const {
    if (!d->items.valid(index))
        return {};
    return d->stripGeometry().cellRect(index);
}

int ThumbStrip::indexAt(const QPoint& position) const {
    return d->stripGeometry().indexAt(position);
}

std::pair<int, int> ThumbStrip::visibleRange() const {
    // In single-image mode only the displayed item is in view, (-1, -1) when none is.
    return d->singleImage() ? std::pair(d->single.displayed(), d->single.displayed())
                            : d->stripGeometry().visibleRange();
}

void ThumbStrip::scrollToItem(int index) {
    if (!d->items.valid(index))
        return;
    // The scroll bar's range is brought up to date first, as setValue clamps to it.
    d->updateScrollBars();
    const QRect cell = d->stripGeometry().contentCellRect(index);
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    // Scrolls as little as possible: with a 300-pixel view, bar at 0 and cell 400 to 549, the bar
    // moves to 250; for a cell taller than the view, min() keeps its top in view.
    if (cell.top() < bar->value())
        bar->setValue(cell.top());
    else if (cell.bottom() >= bar->value() + height)
        bar->setValue(std::min(cell.top(), cell.bottom() + 1 - height));
}

int ThumbStrip::cachedCount() const {
    return d->loader.cache().size();
}

int ThumbStrip::loadsInFlight() const {
    return d->loader.inFlight();
}

void ThumbStrip::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    if (d->singleImage()) {
        const int shown = displayedIndex();
        StripItem* item = shown >= 0 ? &d->items.at(shown) : nullptr;
        d->single.paint(painter, viewport()->size(), d->thumbSize, d->look, item,
                        shown >= 0 && shown == d->selected, [this](int number) {
                            QImage image;
                            Q_EMIT imageRequested(this, number, &image);
                            return image;
                        });
        return;
    }
    painter.fillRect(viewport()->rect(), d->look.stripColor);
    const StripGeometry layout = d->stripGeometry();
    const auto [first, last] = layout.visibleRange();
    if (last < first)
        return;
    // The loader learns which items are in view before they are drawn.
    d->loader.sync(first, last);
    StripPainter cells(painter, layout, d->look);
    for (int i = first; i <= last; ++i) {
        const StripItem& item = d->items.at(i);
        // Drawing a cached thumbnail makes it the most recently used.
        const QImage* picture = item.given.isNull() ? d->loader.cache().use(item.id) : &item.given;
        cells.paintCell(layout.cellRect(i), picture, item.failed, item.caption, i == d->selected);
    }
}

void ThumbStrip::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    d->updateScrollBars();
    // Columns may change with the width, so the selected item is scrolled back into view.
    if (d->items.valid(d->selected))
        scrollToItem(d->selected);
    // A resize can change what is visible just as a scroll does.
    Q_EMIT viewMoved();
}

void ThumbStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // In single-image mode a click selects nothing but is still reported.
    if (!d->singleImage()) {
        const int index = indexAt(event->position().toPoint());
        if (index >= 0)
            d->select(index, true);
    }
    Q_EMIT clicked(this);
}

void ThumbStrip::keyPressEvent(QKeyEvent* event) {
    // Only real presses are recorded, so keyReleaseEvent reports a key once per press.
    if (!event->isAutoRepeat())
        d->pressedKeys.insert(event->key());
    const int count = d->items.count();
    // With no items, or in single-image mode, keys go to the scroll area.
    if (count == 0 || d->singleImage()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const std::optional<int> target =
        d->stripGeometry().keyTarget(event->key(), d->selected, count);
    if (!target) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Accepted even when the target is -1, so Down in the last row does not reach the scroll area.
    event->accept();
    // Out-of-range targets are ignored, e.g. Left from item 0 gives -1 and Right from the last
    // gives count.
    if (*target >= 0 && *target < count && *target != d->selected)
        d->select(*target, true);
}

void ThumbStrip::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats as press and release pairs; only the real release counts.
    if (!event->isAutoRepeat() && d->pressedKeys.remove(event->key()))
        Q_EMIT keyReleased(this, event->key(), event->modifiers());
    QAbstractScrollArea::keyReleaseEvent(event);
}

} // namespace vistorn::widgets
