#pragma once
// Pieces that several sample scenes draw.

#include "Procedural.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointF>

namespace samples {

QFont sansFont(int pixelSize, bool bold);
void drawConifer(QPainter& p, QPointF base, double height, const QColor& green);
void drawRoundTree(QPainter& p, QPointF base, double height, const QColor& green, Rng& rng);

} // namespace samples
