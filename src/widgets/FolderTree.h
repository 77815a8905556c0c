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

private:
    QFileSystemModel* model;
};

} // namespace vistorn::widgets
