#pragma once
// A small drawing of a picture's histogram: red, green and blue as light added over black
// (where they overlap they whiten, as on a monitor), and luminance as a line over them.

#include "imaging/Histogram.h"

#include <QImage>
#include <QWidget>

namespace vistorn::widgets {

// The histogram of a picture as the view holds it: its pixels read where they lie when Qt's
// format is one the engine reads (grey, RGB, RGBA), a converted copy otherwise. For any
// thread; `maxSamples` as computeHistogram takes it.
imaging::Histogram HistogramOf(const QImage& picture, int maxSamples = imaging::kHistogramSamples);

class HistogramView : public QWidget {
    Q_OBJECT
public:
    explicit HistogramView(QWidget* parent = nullptr);

    void setHistogram(const imaging::Histogram& histogram);
    // Nothing to draw: the frame stays, empty.
    void clear();
    bool hasHistogram() const { return histogram_.samples > 0; }
    const imaging::Histogram& histogram() const { return histogram_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    imaging::Histogram histogram_;
};

} // namespace vistorn::widgets
