/*
 * Fills a combo box with folders to browse and keeps it in step with the folder being shown.
 * refresh rebuilds the list with signals blocked, in a fixed order: the file system root, home,
 * four standard folders and then mounted volumes. addPlace drops paths that are not folders and
 * paths already listed, so the first caption a folder gets is the one it keeps. Only the user's
 * choice in the list raises placeChosen; showPath selects the row of the deepest listed place
 * holding a path, without signals. The row heights given to setRowHeights reach the box through
 * sizeHint and reach the list through RowDelegate.
 */
#include "widgets/PlacesDropdown.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <algorithm>

namespace vistorn::widgets {

namespace {

// Kernel and runtime file systems are no places a user keeps pictures in.
bool isUserVolume(const QStorageInfo& volume) {
    const QString root = volume.rootPath();
    // The root is left out here because refresh already lists it as the file system.
    if (!volume.isValid() || !volume.isReady() || root == QLatin1String("/"))
        return false;
    for (const char* hidden : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/tmp", "/var"}) {
        const QString prefix = QString::fromLatin1(hidden);
        if (root == prefix || root.startsWith(prefix + QLatin1Char('/')))
            return false;
    }
    // Volumes reporting no size at all are left out.
    return volume.bytesTotal() > 0;
}

bool isInside(const QString& path, const QString& folder) {
    // Adding the slash keeps a folder such as /home/ann from claiming /home/anna; "/" holds every
    // path.
    return path == folder || folder == QLatin1String("/") ||
           path.startsWith(folder + QLatin1Char('/'));
}

// Rows of the dropped list at the drop-down's item height.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(PlacesDropdown* box) : QStyledItemDelegate(box), box_(box) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (box_->itemHeight() > 0)
            size.setHeight(std::max(box_->itemHeight(), option.fontMetrics.height()));
        return size;
    }

private:
    const PlacesDropdown* box_;
};

} // namespace

PlacesDropdown::PlacesDropdown(QWidget* parent) : QComboBox(parent) {
    setMaxVisibleItems(12);
    // Long volume names must not keep the navigator from being made narrow.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(6);
    // The style's own list ignores row heights; a plain delegate keeps them.
    setItemDelegate(new RowDelegate(this));
    // Only the width may be stretched; the height stays at sizeHint.
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    refresh();
    // activated fires only for the user's own choice, so refresh and showPath, which set the index
    // in code, never raise placeChosen.
    connect(this, &QComboBox::activated, this,
            [this](int index) { Q_EMIT placeChosen(placePath(index)); });
}

void PlacesDropdown::addPlace(const QString& caption, const QString& path) {
    const QString clean = QDir::cleanPath(path);
    // The cleaned path is what findData compares and what gets stored, so two spellings of the
    // same folder give one row.
    if (path.isEmpty() || !QFileInfo(clean).isDir() || findData(clean) >= 0)
        return;
    addItem(caption, clean);
}

void PlacesDropdown::refresh() {
    // Clearing and refilling the list changes the current index; the blocker keeps those changes
    // from raising signals.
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
        // A standard folder that is the home folder itself gets no row of its own.
        if (path != QDir::homePath())
            addPlace(caption, path);
    }
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (isUserVolume(volume))
            addPlace(volume.displayName(), volume.rootPath());
}

void PlacesDropdown::setRowHeights(int boxHeight, int itemHeight) {
    boxHeight_ = boxHeight;
    itemHeight_ = itemHeight;
    // Layouts read sizeHint again only after updateGeometry.
    updateGeometry();
}

int PlacesDropdown::itemHeight() const {
    return itemHeight_;
}

// The frame and the text's margins take about six pixels around the line.
QSize PlacesDropdown::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    if (boxHeight_ > 0)
        size.setHeight(std::max(boxHeight_, fontMetrics().height() + 6));
    return size;
}

QSize PlacesDropdown::minimumSizeHint() const {
    QSize size = QComboBox::minimumSizeHint();
    if (boxHeight_ > 0)
        size.setHeight(sizeHint().height());
    return size;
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
        // The longest place holding the path wins: for /home/ann/Pictures/trip, the root,
        // /home/ann and /home/ann/Pictures all match, and Pictures, the longest, is selected.
        if (isInside(clean, place) && place.size() > bestLength) {
            best = i;
            bestLength = place.size();
        }
    }
    const QSignalBlocker blocker(this);
    // When no place matches, best stays -1 and the box shows no selection.
    setCurrentIndex(best);
}

} // namespace vistorn::widgets
