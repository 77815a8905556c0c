#pragma once
// The Qt headers most of the program's Qt code reads, compiled once for each build and put
// before every source of the Qt libraries: parsing them was half of each file's build time.
// Sources still include what they use.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
