#pragma once
// Draws the cells of a thumbnail strip: the thumbnail fitted into its area (or a placeholder
// for a source that could not be decoded), the caption below it and the selection frame.

#include "widgets/StripGeometry.h"

#include <QColor>
#include <QFont>
#include <QString>

class QImage;
class QPainter;

namespace vistorn::widgets {

struct StripLook {
    QFont captionFont;
    QColor captionColor;
    QColor stripColor;
    QColor thumbColor;
    QColor frameColor{0, 90, 230}; // the selection frame
    QColor borderColor;            // a line around each picture; invalid for none
};

// Draws `picture` centred in `box`, shrunk to fit when larger and never enlarged, with a line
// of `border` around it when that colour is valid.
void paintFitted(QPainter& painter, const QImage& picture, const QRect& box, const QColor& border);

class StripPainter {
public:
    StripPainter(QPainter& painter, const StripGeometry& geometry, const StripLook& look)
        : painter_(painter), geometry_(geometry), look_(look) {}

    // `picture` is null while the item has nothing to show.
    void paintCell(const QRect& cell, const QImage* picture, bool failed, const QString& caption,
                   bool selected);

private:
    void paintPlaceholder(const QRect& thumb);
    void paintFrame(const QRect& cell);

    QPainter& painter_;
    const StripGeometry& geometry_;
    const StripLook& look_;
};

} // namespace vistorn::widgets
