#include "widgets/PlacesDropdown.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStorageInfo>

namespace vistorn::widgets {

namespace {

// Kernel and runtime file systems are no places a user keeps pictures in.
bool isUserVolume(const QStorageInfo& volume) {
    const QString root = volume.rootPath();
    if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/"))
        return false;
    for (const char* hidden : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/tmp", "/var"}) {
        const QString prefix = QString::fromLatin1(hidden);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return false;
    }
    return volume.bytesTotal() > 0;
}

bool isInside(const QString& path, const QString& folder) {
    return path == folder || folder == QLatin1String("/") ||
           path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

PlacesDropdown::PlacesDropdown(QWidget* parent) : QComboBox(parent) {
    setMaxVisibleItems(12);
    // Long volume names must not keep the navigator from being made narrow.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    refresh();
    connect(this, &QComboBox::activated, this,
            [this](int index) { Q_EMIT placeChosen(placePath(index)); });
}

void PlacesDropdown::addPlace(const QString& caption, const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (path.isEmpty() || !QFileInfo(clean).isDir() || findData(clean) >= 0)
        return;
    addItem(caption, clean);
}

void PlacesDropdown::refresh() {
    const QSignalBlocker blocker(this);
    clear();
    addPlace(tr("File System"), QStringLiteral("/"));
    addPlace(tr("Home"), QDir::homePath());
    using Std = QStandardPaths;
    const std::pair<QString, Std::StandardLocation> standard[] = {
        {tr("Desktop"), Std::DesktopLocation},
        {tr("Documents"), Std::DocumentsLocation},
        {tr("Pictures"), Std::PicturesLocation},
        {tr("Downloads"), Std::DownloadLocation}};
    for (const auto& [caption, location] : standard) {
        const QString path = Std::writableLocation(location);
        if (path != QDir::homePath())
            addPlace(caption, path);
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (isUserVolume(volume))
            addPlace(volume.displayName(), volume.rootPath());
}

QString PlacesDropdown::placePath(int index) const {
    return itemData(index).toString();
}

void PlacesDropdown::showPath(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString place = placePath(i);
        if (isInside(clean, place) && place.size() > bestLength) {
            best = i;
            bestLength = place.size();
        }
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(best);
}

} // namespace vistorn::widgets
