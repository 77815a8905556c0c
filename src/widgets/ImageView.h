#pragma once
// Shows one picture: fitted to the window or at a chosen zoom, scrolled when it is larger
// than the view. 100 % is one image pixel per device pixel, also on high-DPI screens.
// The mouse scrolls, zooms into a dragged box or selects a rectangle of image pixels.

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <memory>

namespace vistorn::widgets {

class MouseModes;
class ScaledCopier;
class TileSource;
struct CopyKey;
struct ZoomGeometry;

class ImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class MouseMode { None, Hand, ZoomBox, Select };

    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // Replaces the image (or the preview standing in for it). The selection is kept, clipped
    // to the new image.
    void setImage(const QImage& image);
    // The full image; null while only a preview is shown.
    QImage image() const;
    // Drops the image, the preview and the selection; the view shows only the background.
    void clear();

    // A reduced decode shown in place of the full image until setImage brings it: zoom, fit,
    // scroll ranges and selection all work in the full image's pixels meanwhile.
    void setPreview(const QImage& preview, const QSize& fullSize);
    // The same for a preview that is already the high-quality reduced copy at the current
    // zoom (made with the Lanczos filter at the size the view shows the image): it is drawn
    // one to one, and it stays as that copy when the full image arrives at the same zoom, so
    // the full image is not reduced again.
    void setFittedCopy(const QImage& copy, const QSize& fullSize);
    // With a fitted copy or preview standing in for a picture too large to hold whole: the
    // tiles that show its detail once the view is zoomed past the preview's. A new image,
    // preview or clear() drops them.
    void setTiles(std::shared_ptr<TileSource> tiles);
    // The preview or fitted copy standing in for the full image; null once the full image is
    // set, and without one.
    QImage preview() const { return preview_; }
    // The full image's size (also while only a preview is shown); empty without an image.
    QSize imageSize() const;

    // A sentence for the user, drawn in the middle of the view when there is no image and
    // along its foot over one; empty for none. Images coming and going leave it as it is.
    void setMessage(const QString& text);
    QString message() const;

    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;

    // Fitting shrinks large images into the view, keeping their proportions, and follows the
    // view's size; it never enlarges beyond 100 %. setZoom turns it off.
    void setAutoFit(bool fit);
    bool autoFit() const;
    // Percent of the image's size; with fitting on, the zoom the fit arrived at.
    void setZoom(double percent);
    double zoom() const;

    // Where the image is drawn, in viewport coordinates (empty without an image).
    QRectF imageRect() const;

    // What a left drag does. Leaving Select drops the selection.
    void setMouseMode(MouseMode mode);
    MouseMode mouseMode() const;

    // The selected rectangle in image pixels, normalised and clipped to the image; null when
    // there is none.
    QRect selection() const;
    void setSelection(const QRect& imageRect);
    void clearSelection();
    // While Shift is held, a dragged selection's left and top edges move down to multiples
    // of this cell of image pixels (the block grid a lossless JPEG crop keeps to); an empty
    // size, the default, for none.
    void setSelectionGrid(QSize cell);
    QSize selectionGrid() const;

    // The image pixels a viewport rectangle touches, clipped to the image (null outside it).
    QRect viewportToImage(const QRect& viewportRect) const;
    // The viewport pixels an image rectangle covers; not clipped to the viewport.
    QRect imageToViewport(const QRect& imageRect) const;

    // True once the high-quality (Lanczos) copy for the current image, zoom and, above 100 %,
    // scroll position is drawn in place of the quick draft; also while a fitted copy stands
    // in for the full image at that zoom. Never at exactly 100 %.
    bool hasScaledCopy() const;

    static constexpr double MinZoom = 1.0;
    static constexpr double MaxZoom = 6400.0;
    // One wheel notch or "+" key multiplies the zoom by this.
    static constexpr double ZoomStep = 1.25;

Q_SIGNALS:
    void mouseReleased(Qt::MouseButton button, const QPoint& viewportPos);
    // Whenever the effective zoom changes: fitting, resizes while fitting, zoom box, wheel.
    void zoomChanged(double percent);
    void selectionChanged(const QRect& imageRect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Where the picture lies now: zoom, fit and scroll.
    ZoomGeometry zoomGeometry() const;
    double pixelRatio() const;
    void updateScrollBars();
    void noteZoom();
    void scrollTo(const QPoint& values); // both scroll bars
    void zoomAbout(const QPointF& viewportPos, double percent);
    void zoomToBox(const QRect& viewportBox);
    void applySelection(const QRect& imageRect);
    CopyKey wantedCopy() const;
    // The size of the reduced copy the current zoom wants, in device pixels; empty at
    // 100 % and above.
    QSize wantedCopySize() const;
    bool previewIsCopy() const;

    QImage image_;
    QImage preview_;
    bool previewIsFitted_ = false; // preview_ came through setFittedCopy
    QSize size_;                   // the full image's
    QColor background_ = Qt::black;
    QString message_;
    bool autoFit_ = true;
    double zoom_ = 100.0;
    double reportedZoom_ = 0.0;
    QRect selection_;
    QSize selectionGrid_;

    std::unique_ptr<MouseModes> mouse_;
    std::unique_ptr<ScaledCopier> copier_;
    std::shared_ptr<TileSource> tiles_;
};

} // namespace vistorn::widgets
