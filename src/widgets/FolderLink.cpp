/*
 * Makes two connections in the constructor and keeps no state of its own.
 */
#include "widgets/FolderLink.h"

#include "widgets/FolderTree.h"
#include "widgets/PlacesDropdown.h"

namespace vistorn::widgets {

FolderLink::FolderLink(PlacesDropdown* dropdown, FolderTree* tree, QObject* parent)
    : QObject(parent) {
    connect(dropdown, &PlacesDropdown::placeChosen, tree, [tree](const QString& path) {
        tree->selectPath(path);
        // Focus moves to the tree, so keys act on the folder just chosen.
        tree->setFocus();
    });
    connect(tree, &FolderTree::folderChanged, dropdown, &PlacesDropdown::showPath);
}

} // namespace vistorn::widgets
