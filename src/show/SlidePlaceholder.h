#pragma once
// What a slide shows when its file cannot be: its name and why, on a dark card.

#include <QImage>
#include <QSize>
#include <QString>

namespace vistorn {

QImage SlidePlaceholder(const QSize& box, const QString& fileName, const QString& reason);

} // namespace vistorn
