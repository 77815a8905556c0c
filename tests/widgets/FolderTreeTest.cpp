#include "widgets/FolderTree.h"

#include <QDir>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace vistorn::widgets;

namespace {

bool RowInView(const FolderTree& tree) {
    const QRect row = tree.visualRect(tree.currentIndex());
    return !row.isEmpty() && tree.viewport()->rect().contains(row.center());
}

// The model lists folders on a thread, so the chosen row moves as the rows before it arrive.
TEST(FolderTree, AChosenFolderFarDownItsParentIsScrolledIntoView) {
    QTemporaryDir folder;
    QDir root(folder.path());
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(root.mkdir(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0'))));
    FolderTree tree;
    tree.resize(200, 160);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    ASSERT_TRUE(tree.selectPath(root.filePath(QStringLiteral("d270"))));
    const QAbstractItemModel* folders = static_cast<const QAbstractItemView&>(tree).model();
    QTRY_VERIFY_WITH_TIMEOUT(folders->rowCount(tree.currentIndex().parent()) == 300, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(RowInView(tree), 5000);
    EXPECT_EQ(tree.selectedPath(), root.filePath(QStringLiteral("d270")));

    // Once the user scrolls, the tree stays where the user put it.
    tree.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    QTest::qWait(50);
    EXPECT_EQ(tree.verticalScrollBar()->value(), 0);
}

} // namespace
