#pragma once
// Shows one picture: fitted to the window or at a chosen zoom, scrolled when it is larger
// than the view. 100 % is one image pixel per device pixel, also on high-DPI screens.

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QRectF>

namespace vistorn::widgets {

class ImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    void setImage(const QImage& image);
    QImage image() const;
    // Drops the image; the view shows only the background colour.
    void clear();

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

    static constexpr double MinZoom = 1.0;
    static constexpr double MaxZoom = 6400.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double scale() const; // image pixels to device pixels
    double pixelRatio() const;
    QSizeF shownSize() const; // in logical pixels
    void updateScrollBars();

    QImage image_;
    QColor background_ = Qt::black;
    bool autoFit_ = true;
    double zoom_ = 100.0;
};

} // namespace vistorn::widgets
