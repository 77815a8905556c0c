#pragma once

#include <QTreeView>

class QFileSystemModel;

namespace vistorn::widgets {

// A tree of the file system's folders (no files), rooted at "/".
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    explicit FolderTree(QWidget* parent = nullptr);

    // Selects, expands to and shows an existing folder; returns false when there is none.
    bool selectPath(const QString& path);
    // The file-system path of the selected folder; empty when nothing is selected.
    QString selectedPath() const;

Q_SIGNALS:
    // The selection moved to another folder (its path, empty for none).
    void folderChanged(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrollLater();

    QFileSystemModel* model;
    // The folder chosen by selectPath is kept in view while the model fills in its rows
    // (which it does on a thread, moving the row), until the user scrolls.
    bool keepInView = false;
    bool scrollQueued = false;
};

} // namespace vistorn::widgets
