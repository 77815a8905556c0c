#pragma once

#include <QObject>

namespace vistorn::widgets {

class FolderTree;
class PlacesDropdown;

// Keeps a places drop-down and a folder tree in step: a chosen place moves the
// tree there, and a folder chosen in the tree shows its place in the drop-down.
class FolderLink : public QObject {
    Q_OBJECT
public:
    FolderLink(PlacesDropdown* dropdown, FolderTree* tree, QObject* parent = nullptr);
};

} // namespace vistorn::widgets
