#pragma once
// A strip of captioned thumbnails laid out in as many columns as fit. Items
// show an image handed to them, or load their source file on a worker thread
// when they scroll into view; only visible items are drawn, and a bounded
// cache keeps the decoded thumbnails of the recently shown items.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>

namespace vistorn::widgets {

class ThumbStrip : public QAbstractScrollArea {
    Q_OBJECT
public:
    // How a loaded source image is scaled down to thumbnail size.
    enum class Filter { None, Linear, Lanczos };
    // Thumbnails in columns, or one item at a time filling the strip (a slide show).
    enum class DisplayMode { Thumbnails, SingleImage };

    explicit ThumbStrip(QWidget* parent = nullptr);
    ~ThumbStrip() override;

    // Items.
    int addItem(); // appends an empty item; returns its index
    // Appends an item for each caption, as one change; returns the first one's index.
    int addItems(const QStringList& captions);
    void removeItem(int index);
    // Moves the items into a new order: element i is the index of the item that goes i-th.
    // Each item keeps its id, its source and its thumbnail, and the selected one stays
    // selected and is scrolled into view. False, and nothing moves, unless every item is
    // named once.
    bool reorder(const QList<int>& newOrder);
    void clear();
    int count() const;

    // The item shows this file, loaded (off the UI thread) and fitted when it is first drawn.
    void setItemSource(int index, const QString& file);
    QString itemSource(int index) const;
    // The item shows this image (already thumbnail-sized) until its source changes; an item
    // with a source keeps it in the bounded cache and may load the source again later.
    void setItemImage(int index, const QImage& image);
    // Loads and fits the item's source now, on the calling thread; a null image when it cannot.
    QImage loadItemNow(int index);
    // Forgets what the item showed and draws it again from its source.
    void redrawItem(int index);
    // Decodes every thumbnail again from its source (the monitor's colours changed).
    void reloadImages();
    void setItemCaption(int index, const QString& caption);
    QString itemCaption(int index) const;
    // The item's identity, which stays with it while items before it come and go and is
    // never given to another item; 0 for no item. indexOfItem is -1 once the item is gone.
    quint64 itemId(int index) const;
    int indexOfItem(quint64 id) const;
    // The owner's identifier for the item, handed back with imageRequested.
    void setItemNumber(int index, int number);
    int itemNumber(int index) const;

    // Selection; setSelectedIndex never raises imageSelected.
    int selectedIndex() const;
    void setSelectedIndex(int index);

    // Appearance.
    void setThumbSize(int width, int height);
    int thumbWidth() const;
    int thumbHeight() const;
    void setBottomGap(int pixels); // room below each thumbnail for its caption
    void setCaptionFont(const QFont& font, const QColor& color);
    void setStripColor(const QColor& color);
    void setThumbColor(const QColor& color);
    void setFilter(Filter filter);
    // Whether a JPEG's own camera preview may stand for it (imaging::ThumbnailBox).
    void setCameraPreviews(bool use);
    Filter filter() const;
    void setFrameColor(const QColor& color);
    // A line drawn around each picture; an invalid colour for none.
    void setImageBorderColor(const QColor& color);

    // Single-image mode shows the displayed item only, its picture fitted into the thumbnail
    // size at the centre, without scroll bars or captions. Pictures come from the owner through
    // imageRequested, and at most two are held.
    void setDisplayMode(DisplayMode mode);
    DisplayMode displayMode() const;
    int displayedIndex() const;  // -1 when nothing is displayed
    void displayItem(int index); // an index out of range changes nothing

    // How many decoded thumbnails are kept at most (140 by default).
    static constexpr int CachedThumbnails = 140;

    // Layout, in viewport coordinates: the item's cell (thumbnail, caption and the room for
    // the selection frame), the item under a point (-1 for none).
    int columnCount() const;
    QRect itemRect(int index) const;
    int indexAt(const QPoint& position) const;
    // First and last item with any part in view; last < first when none.
    std::pair<int, int> visibleRange() const;
    void scrollToItem(int index);
    // Decoded thumbnails held now, and loads whose results have not come back yet.
    int cachedCount() const;
    int loadsInFlight() const;

Q_SIGNALS:
    // The user chose an item (click or keyboard).
    void imageSelected(QObject* sender, int index);
    // Single-image mode: the picture of the item numbered `number` is needed now. Connect
    // directly and fill `image`; leave it null while there is none yet.
    void imageRequested(QObject* sender, int number, QImage* image);
    // A left click anywhere on the strip, and a key let go while it has the focus (once per
    // press: a held key's repeats do not count).
    void clicked(QObject* sender);
    void keyReleased(QObject* sender, int key, Qt::KeyboardModifiers modifiers);
    // The item's source could not be decoded when the strip loaded it.
    void itemFailed(int index, const QString& source);
    // Other items came into view: scrolled or resized.
    void viewMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vistorn::widgets
