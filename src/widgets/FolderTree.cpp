/*
 * Shows folders from a QFileSystemModel and keeps a folder picked through selectPath centred while
 * the model loads rows in the background. selectPath expands the folder's parents, makes it
 * current and sets keepInView. After that, the model's load, layout and insert signals and each
 * resize call scrollLater, which queues at most one zero-delay scroll back to the current row. Any
 * mouse press, wheel turn, key or scroll-bar action clears keepInView, so the user's own scrolling
 * wins until the next selectPath.
 */
#include "widgets/FolderTree.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>

namespace vistorn::widgets {

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent), model(new QFileSystemModel(this)) {
    // Drives keeps drive roots listed where the platform has them; with no file flag, files never
    // show.
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setReadOnly(true);
    model->setRootPath(QStringLiteral("/"));
    setModel(model);
    // Only the name column stays visible; the model's size, type and date columns are hidden.
    for (int column = 1; column < model->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    setIndentation(19);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(
        selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex&, const QModelIndex&) { Q_EMIT folderChanged(selectedPath()); });
    connect(model, &QFileSystemModel::directoryLoaded, this, &FolderTree::scrollLater);
    connect(model, &QFileSystemModel::layoutChanged, this, &FolderTree::scrollLater);
    connect(model, &QFileSystemModel::rowsInserted, this, &FolderTree::scrollLater);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        connect(bar, &QScrollBar::actionTriggered, this, [this] { keepInView = false; });
}

void FolderTree::scrollLater() {
    if (!keepInView || scrollQueued)
        return;
    scrollQueued = true;
    // A zero-delay timer runs after the model's pending signals, so one scroll covers a whole
    // burst of inserted rows.
    QTimer::singleShot(0, this, [this] {
        scrollQueued = false;
        if (keepInView && currentIndex().isValid())
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    });
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
    keepInView = false;
    QTreeView::mousePressEvent(event);
}

void FolderTree::wheelEvent(QWheelEvent* event) {
    keepInView = false;
    QTreeView::wheelEvent(event);
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
    keepInView = false;
    QTreeView::keyPressEvent(event);
}

void FolderTree::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    scrollLater();
}

bool FolderTree::selectPath(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    // A relative path is first made absolute against the working directory; an invalid index means
    // the model has no row for it.
    const QModelIndex index = model->index(QDir::cleanPath(info.absoluteFilePath()));
    if (!index.isValid())
        return false;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    setCurrentIndex(index);
    // Scrolls at once as well as later, because the row can move again as sibling folders load.
    scrollTo(index, QAbstractItemView::PositionAtCenter);
    keepInView = true;
    scrollLater();
    return true;
}

QString FolderTree::selectedPath() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? model->filePath(index) : QString();
}

} // namespace vistorn::widgets
