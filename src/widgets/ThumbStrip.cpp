// Loading: items that come into view and have no picture yet are decoded on the strip's own
// thread pool; workers return plain QImage values and never touch the widget. Newer
// requests win: a request is cancelled once its item leaves the view or reloads, and a
// generation counter, bumped whenever all loads are void (clear, new size or filter), lets
// results that arrive afterwards be dropped instead of landing on the wrong item.

#include "widgets/ThumbStrip.h"

#include "imaging/Imaging.h"
#include "widgets/QImageFrom.h"

#include <QFile>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <climits>
#include <list>
#include <vector>

namespace vistorn::widgets {

namespace {

constexpr int kFrameWidth = 3;            // selection frame
constexpr int kPadding = kFrameWidth + 1; // frame plus a pixel of air around the thumbnail
const QColor kFrameColor(0, 90, 230);     // selection blue
const QColor kPlaceholderColor(150, 150, 150);
const QColor kPlaceholderCross(90, 90, 90);

struct Request {
    quint64 generation = 0;
    std::atomic<bool> cancelled{false};
};

imaging::Filter engineFilter(ThumbStrip::Filter filter) {
    switch (filter) {
    case ThumbStrip::Filter::None:
        return imaging::Filter::None;
    case ThumbStrip::Filter::Linear:
        return imaging::Filter::Linear;
    case ThumbStrip::Filter::Lanczos:
        break;
    }
    return imaging::Filter::Lanczos3;
}

// Runs on any thread. A null image when the file cannot be decoded, whatever the reason.
QImage decodeThumbnail(const std::string& path, const imaging::LoadOptions& options) {
    try {
        const imaging::Image image = imaging::loadImage(path, options);
        const QImage wrapped = ToQImage(image);
        // Painting premultiplied pixels is the fast path; convert here, not on every paint.
        return wrapped.convertToFormat(image.hasAlpha() ? QImage::Format_ARGB32_Premultiplied
                                                        : QImage::Format_RGB32);
    } catch (...) {
        return {};
    }
}

QRect fittedInto(const QSize& size, const QRect& box) {
    QSize shown = size;
    if (shown.width() > box.width() || shown.height() > box.height())
        shown = size.scaled(box.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(box.x() + (box.width() - shown.width()) / 2,
                 box.y() + (box.height() - shown.height()) / 2, shown.width(), shown.height());
}

void drawPlaceholder(QPainter& painter, const QRect& thumb) {
    const int side = std::max(4, std::min(thumb.width(), thumb.height()) * 3 / 5);
    const QRect box(thumb.center().x() - side / 2, thumb.center().y() - side / 2, side, side);
    painter.fillRect(box, kPlaceholderColor);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kPlaceholderCross, 2));
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    painter.restore();
}

} // namespace

struct ThumbStrip::Private {
    struct Item {
        quint64 id = 0;
        int index = 0;
        QString source;
        QString caption;
        QImage given; // handed in by setItemImage for an item without a source
        QImage thumb; // decoded from the source while in the cache
        bool cached = false;
        bool failed = false;
        std::list<quint64>::iterator recent; // position in `recentlyUsed` while cached
        std::shared_ptr<Request> pending;
    };

    explicit Private(ThumbStrip* owner) : q(owner) {}

    ThumbStrip* q;
    std::vector<std::unique_ptr<Item>> items;
    QHash<quint64, Item*> byId;
    quint64 nextId = 0;
    std::list<quint64> recentlyUsed; // cached items, most recently drawn first
    QSet<Item*> pendingItems;
    quint64 generation = 0;
    int requestPriority = 0;
    int inFlight = 0;
    QThreadPool pool;

    int selected = -1;
    int thumbW = 120;
    int thumbH = 90;
    int bottomGap = 18;
    QFont captionFont;
    QColor captionColor;
    QColor stripColor;
    QColor thumbColor;
    ThumbStrip::Filter filter = ThumbStrip::Filter::Lanczos;

    int cellWidth() const { return thumbW + 2 * kPadding; }
    int cellHeight() const { return thumbH + 2 * kPadding + bottomGap; }
    int columns() const { return std::max(1, q->viewport()->width() / cellWidth()); }
    int rows() const {
        const int cols = columns();
        return (int(items.size()) + cols - 1) / cols;
    }
    bool valid(int index) const { return index >= 0 && index < int(items.size()); }

    // Content coordinates, before scrolling.
    QRect cellRect(int index) const {
        const int cols = columns();
        return QRect((index % cols) * cellWidth(), (index / cols) * cellHeight(), cellWidth(),
                     cellHeight());
    }

    // First and last index with any part in the viewport; last < first when none.
    std::pair<int, int> visibleRange() const {
        if (items.empty())
            return {0, -1};
        const int top = q->verticalScrollBar()->value();
        const int firstRow = top / cellHeight();
        const int lastRow = (top + std::max(1, q->viewport()->height()) - 1) / cellHeight();
        const int cols = columns();
        const int first = std::min(int(items.size()), firstRow * cols);
        const int last = std::min(int(items.size()) - 1, (lastRow + 1) * cols - 1);
        return {first, last};
    }

    void updateScrollBars() {
        QScrollBar* bar = q->verticalScrollBar();
        const int height = q->viewport()->height();
        bar->setRange(0, std::max(0, rows() * cellHeight() - height));
        bar->setPageStep(std::max(1, height));
        bar->setSingleStep(std::max(1, cellHeight() / 3));
    }

    void updateItem(const Item& item) { q->viewport()->update(q->itemRect(item.index)); }

    // The cache.
    void touch(Item& item) { recentlyUsed.splice(recentlyUsed.begin(), recentlyUsed, item.recent); }
    void uncache(Item& item) {
        if (!item.cached)
            return;
        recentlyUsed.erase(item.recent);
        item.thumb = QImage();
        item.cached = false;
    }
    void cache(Item& item, const QImage& image) {
        uncache(item);
        item.thumb = image;
        item.cached = true;
        recentlyUsed.push_front(item.id);
        item.recent = recentlyUsed.begin();
        while (int(recentlyUsed.size()) > ThumbStrip::CachedThumbnails) {
            Item* oldest = byId.value(recentlyUsed.back());
            if (oldest == nullptr) {
                recentlyUsed.pop_back();
                continue;
            }
            uncache(*oldest);
        }
    }

    // Loads.
    void cancel(Item& item) {
        if (!item.pending)
            return;
        item.pending->cancelled = true;
        item.pending.reset();
        pendingItems.remove(&item);
    }
    // Every load so far is void: results still on their way are dropped.
    void voidLoads() {
        ++generation;
        for (Item* item : std::as_const(pendingItems)) {
            item->pending->cancelled = true;
            item->pending.reset();
        }
        pendingItems.clear();
    }
    void dropCache() {
        for (quint64 id : recentlyUsed) {
            if (Item* item = byId.value(id)) {
                item->thumb = QImage();
                item->cached = false;
            }
        }
        recentlyUsed.clear();
    }

    imaging::LoadOptions loadOptions() const {
        imaging::LoadOptions options;
        options.maxWidth = thumbW;
        options.maxHeight = thumbH;
        options.filter = engineFilter(filter);
        options.applyOrientation = true;
        return options;
    }

    void request(Item& item, int priority) {
        auto ticket = std::make_shared<Request>();
        ticket->generation = generation;
        item.pending = ticket;
        pendingItems.insert(&item);
        ++inFlight;
        const std::string path = QFile::encodeName(item.source).toStdString();
        const imaging::LoadOptions options = loadOptions();
        const quint64 id = item.id;
        ThumbStrip* strip = q;
        pool.start(
            [strip, id, ticket, path, options] {
                QImage image;
                const bool skipped = ticket->cancelled;
                if (!skipped)
                    image = decodeThumbnail(path, options);
                // Queued to the strip; Qt discards the call if the strip is gone by then.
                QMetaObject::invokeMethod(
                    strip,
                    [strip, id, ticket, image, skipped] {
                        strip->d->finish(id, ticket, image, skipped);
                    },
                    Qt::QueuedConnection);
            },
            priority);
    }

    void finish(quint64 id, const std::shared_ptr<Request>& ticket, const QImage& image,
                bool skipped) {
        --inFlight;
        if (skipped || ticket->generation != generation)
            return;
        Item* item = byId.value(id);
        if (item == nullptr || item->pending != ticket)
            return; // left the view or asked to reload since
        item->pending.reset();
        pendingItems.remove(item);
        if (image.isNull())
            item->failed = true;
        else
            cache(*item, image);
        updateItem(*item);
    }

    bool needsLoad(const Item& item) const {
        return !item.source.isEmpty() && item.given.isNull() && !item.cached && !item.failed &&
               !item.pending;
    }

    // Keeps the loads in step with what is on screen: requests for items out of view are
    // cancelled, items in view without a picture are requested. Never asks for more than the
    // cache holds, or newly loaded visible items would push out other visible ones for ever.
    void syncLoads(int first, int last) {
        for (auto it = pendingItems.begin(); it != pendingItems.end();) {
            Item* item = *it;
            if (item->index < first || item->index > last) {
                item->pending->cancelled = true;
                item->pending.reset();
                it = pendingItems.erase(it);
            } else {
                ++it;
            }
        }
        int room = ThumbStrip::CachedThumbnails - int(pendingItems.size());
        for (int i = first; i <= last; ++i)
            room -= items[std::size_t(i)]->cached ? 1 : 0;
        if (room <= 0)
            return;
        bool requested = false;
        for (int i = first; i <= last && room > 0; ++i) {
            Item& item = *items[std::size_t(i)];
            if (!needsLoad(item))
                continue;
            request(item, requestPriority);
            requested = true;
            --room;
        }
        // The latest view is served first; within it, top to bottom.
        if (requested && requestPriority < INT_MAX)
            ++requestPriority;
    }

    void select(int index, bool byUser) {
        if (!valid(index))
            index = -1;
        const int before = selected;
        selected = index;
        if (before != index) {
            if (valid(before))
                updateItem(*items[std::size_t(before)]);
            if (index >= 0)
                updateItem(*items[std::size_t(index)]);
        }
        if (index >= 0)
            q->scrollToItem(index);
        if (byUser && index >= 0)
            Q_EMIT q->imageSelected(q, index);
    }

    void paintItem(QPainter& painter, Item& item) {
        const QRect cell = q->itemRect(item.index);
        const QRect thumb(cell.x() + kPadding, cell.y() + kPadding, thumbW, thumbH);
        painter.fillRect(thumb, thumbColor);

        const QImage* shown = nullptr;
        if (!item.given.isNull()) {
            shown = &item.given;
        } else if (item.cached) {
            touch(item);
            shown = &item.thumb;
        }
        if (shown != nullptr) {
            const QRect target = fittedInto(shown->size(), thumb);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != shown->size());
            painter.drawImage(target, *shown);
        } else if (item.failed) {
            drawPlaceholder(painter, thumb);
        }

        if (bottomGap > 0 && !item.caption.isEmpty()) {
            const QRect captionRect(thumb.x(), thumb.bottom() + 1, thumbW, bottomGap);
            const QFontMetrics metrics(captionFont);
            painter.setFont(captionFont);
            painter.setPen(captionColor);
            painter.drawText(captionRect, Qt::AlignHCenter | Qt::AlignVCenter,
                             metrics.elidedText(item.caption, Qt::ElideMiddle, thumbW));
        }

        if (item.index == selected) {
            const int w = kFrameWidth;
            painter.fillRect(QRect(cell.x(), cell.y(), cell.width(), w), kFrameColor);
            painter.fillRect(QRect(cell.x(), cell.bottom() - w + 1, cell.width(), w), kFrameColor);
            painter.fillRect(QRect(cell.x(), cell.y() + w, w, cell.height() - 2 * w), kFrameColor);
            painter.fillRect(QRect(cell.right() - w + 1, cell.y() + w, w, cell.height() - 2 * w),
                             kFrameColor);
        }
    }

    void shutdown() {
        voidLoads();
        pool.clear();
        pool.waitForDone();
    }
};

ThumbStrip::ThumbStrip(QWidget* parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Private>(this)) {
    d->captionFont = font();
    d->captionColor = palette().color(QPalette::Text);
    d->stripColor = palette().color(QPalette::Window);
    d->thumbColor = palette().color(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Decoding must not compete with the UI thread for the processor.
    d->pool.setThreadPriority(QThread::LowPriority);
    d->updateScrollBars();
}

ThumbStrip::~ThumbStrip() {
    d->shutdown();
}

int ThumbStrip::addItem() {
    auto item = std::make_unique<Private::Item>();
    item->id = d->nextId++;
    item->index = int(d->items.size());
    d->byId.insert(item->id, item.get());
    d->items.push_back(std::move(item));
    d->updateScrollBars();
    viewport()->update();
    return int(d->items.size()) - 1;
}

void ThumbStrip::removeItem(int index) {
    if (!d->valid(index))
        return;
    Private::Item& item = *d->items[std::size_t(index)];
    d->cancel(item);
    d->uncache(item);
    d->byId.remove(item.id);
    d->items.erase(d->items.begin() + index);
    for (std::size_t i = std::size_t(index); i < d->items.size(); ++i)
        d->items[i]->index = int(i);
    if (d->selected == index)
        d->selected = -1;
    else if (d->selected > index)
        --d->selected;
    d->updateScrollBars();
    viewport()->update();
}

void ThumbStrip::clear() {
    d->voidLoads();
    d->recentlyUsed.clear();
    d->byId.clear();
    d->items.clear();
    d->selected = -1;
    d->updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

int ThumbStrip::count() const {
    return int(d->items.size());
}

void ThumbStrip::setItemSource(int index, const QString& file) {
    if (!d->valid(index))
        return;
    Private::Item& item = *d->items[std::size_t(index)];
    if (item.source == file)
        return;
    item.source = file;
    item.given = QImage();
    item.failed = false;
    d->cancel(item);
    d->uncache(item);
    d->updateItem(item);
}

QString ThumbStrip::itemSource(int index) const {
    return d->valid(index) ? d->items[std::size_t(index)]->source : QString();
}

void ThumbStrip::setItemImage(int index, const QImage& image) {
    if (!d->valid(index))
        return;
    Private::Item& item = *d->items[std::size_t(index)];
    d->cancel(item);
    // An item that can load itself again shares the bounded cache, so a large folder
    // holds no more decoded thumbnails than that; only an item without a source keeps its own.
    if (item.source.isEmpty()) {
        d->uncache(item);
        item.given = image;
    } else {
        item.given = QImage();
        d->cache(item, image);
    }
    d->updateItem(item);
}

QImage ThumbStrip::loadItemNow(int index) {
    if (!d->valid(index))
        return {};
    Private::Item& item = *d->items[std::size_t(index)];
    d->cancel(item);
    if (item.source.isEmpty())
        return {};
    const QImage image =
        decodeThumbnail(QFile::encodeName(item.source).toStdString(), d->loadOptions());
    item.failed = image.isNull();
    if (image.isNull())
        d->uncache(item);
    else
        d->cache(item, image);
    d->updateItem(item);
    return image;
}

void ThumbStrip::redrawItem(int index) {
    if (!d->valid(index))
        return;
    Private::Item& item = *d->items[std::size_t(index)];
    item.given = QImage();
    item.failed = false;
    d->cancel(item);
    d->uncache(item);
    d->updateItem(item);
}

void ThumbStrip::setItemCaption(int index, const QString& caption) {
    if (!d->valid(index))
        return;
    d->items[std::size_t(index)]->caption = caption;
    d->updateItem(*d->items[std::size_t(index)]);
}

QString ThumbStrip::itemCaption(int index) const {
    return d->valid(index) ? d->items[std::size_t(index)]->caption : QString();
}

int ThumbStrip::selectedIndex() const {
    return d->selected;
}

void ThumbStrip::setSelectedIndex(int index) {
    d->select(index, false);
}

void ThumbStrip::setThumbSize(int width, int height) {
    width = std::max(1, width);
    height = std::max(1, height);
    if (width == d->thumbW && height == d->thumbH)
        return;
    d->thumbW = width;
    d->thumbH = height;
    // Thumbnails of the old size would be drawn scaled; decode them again.
    d->voidLoads();
    d->dropCache();
    d->updateScrollBars();
    viewport()->update();
}

int ThumbStrip::thumbWidth() const {
    return d->thumbW;
}

int ThumbStrip::thumbHeight() const {
    return d->thumbH;
}

void ThumbStrip::setBottomGap(int pixels) {
    d->bottomGap = std::max(0, pixels);
    d->updateScrollBars();
    viewport()->update();
}

void ThumbStrip::setCaptionFont(const QFont& font, const QColor& color) {
    d->captionFont = font;
    d->captionColor = color;
    viewport()->update();
}

void ThumbStrip::setStripColor(const QColor& color) {
    d->stripColor = color;
    viewport()->update();
}

void ThumbStrip::setThumbColor(const QColor& color) {
    d->thumbColor = color;
    viewport()->update();
}

void ThumbStrip::setFilter(Filter filter) {
    if (filter == d->filter)
        return;
    d->filter = filter;
    d->voidLoads();
    d->dropCache();
    viewport()->update();
}

ThumbStrip::Filter ThumbStrip::filter() const {
    return d->filter;
}

int ThumbStrip::columnCount() const {
    return d->columns();
}

QRect ThumbStrip::itemRect(int index) const {
    if (!d->valid(index))
        return {};
    return d->cellRect(index).translated(0, -verticalScrollBar()->value());
}

int ThumbStrip::indexAt(const QPoint& position) const {
    if (position.x() < 0 || position.x() >= d->columns() * d->cellWidth())
        return -1;
    const int y = position.y() + verticalScrollBar()->value();
    if (y < 0)
        return -1;
    const int index = (y / d->cellHeight()) * d->columns() + position.x() / d->cellWidth();
    return d->valid(index) ? index : -1;
}

void ThumbStrip::scrollToItem(int index) {
    if (!d->valid(index))
        return;
    d->updateScrollBars();
    const QRect cell = d->cellRect(index);
    QScrollBar* bar = verticalScrollBar();
    const int height = viewport()->height();
    if (cell.top() < bar->value())
        bar->setValue(cell.top());
    else if (cell.bottom() >= bar->value() + height)
        bar->setValue(std::min(cell.top(), cell.bottom() + 1 - height));
}

int ThumbStrip::cachedCount() const {
    return int(d->recentlyUsed.size());
}

int ThumbStrip::loadsInFlight() const {
    return d->inFlight;
}

void ThumbStrip::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), d->stripColor);
    const auto [first, last] = d->visibleRange();
    if (last < first)
        return;
    d->syncLoads(first, last);
    for (int i = first; i <= last; ++i)
        d->paintItem(painter, *d->items[std::size_t(i)]);
}

void ThumbStrip::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    d->updateScrollBars();
    if (d->valid(d->selected))
        scrollToItem(d->selected);
}

void ThumbStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        d->select(index, true);
}

void ThumbStrip::keyPressEvent(QKeyEvent* event) {
    const int count = int(d->items.size());
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int cols = d->columns();
    const int pageRows = std::max(1, viewport()->height() / d->cellHeight());
    const int current = d->selected;
    const int from = std::max(current, 0);
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Left:
        target = current < 0 ? 0 : current - 1;
        break;
    case Qt::Key_Right:
        target = current < 0 ? 0 : current + 1;
        break;
    case Qt::Key_Up:
        target = current < 0 ? 0 : current - cols;
        break;
    case Qt::Key_Down:
        if (current < 0)
            target = 0;
        else if (current + cols < count)
            target = current + cols;
        else if (current / cols < (count - 1) / cols)
            target = count - 1; // the row below is short: its last item
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_PageUp:
        target = std::max(from % cols, from - pageRows * cols);
        break;
    case Qt::Key_PageDown:
        target = std::min(count - 1, from + pageRows * cols);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    if (target >= 0 && target < count && target != current)
        d->select(target, true);
}

} // namespace vistorn::widgets
