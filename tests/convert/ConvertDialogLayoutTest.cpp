// The Save Image As dialog's layout: every caption whole and uncovered at any font size,
// the dialog centred on the screen, the preview's file size under the preview.

#include "ConvertDialogFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <cstdlib>

using namespace vistorn;
using vistorn::test::ConvertDialogTest;

namespace {

// Visible captions (labels and buttons) narrower or lower than their text needs.
QStringList CutCaptions(const QWidget& dialog) {
    QStringList cut;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->objectName().startsWith(QLatin1String("qt_")) ||
            !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)))
            continue;
        const QSize need = widget->sizeHint();
        if (widget->width() < need.width() || widget->height() < need.height() - 1)
            cut << widget->objectName();
    }
    return cut;
}

// Pairs of visible controls of one parent (the dialog or one of its groups) that lie over
// each other.
QStringList Overlaps(QWidget& dialog, QWidget* firstGroup, QWidget* secondGroup) {
    QStringList overlaps;
    for (QWidget* parent : {&dialog, firstGroup, secondGroup}) {
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < children.size(); ++i)
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                QWidget* a = children[i];
                QWidget* b = children[j];
                if (a->isVisible() && b->isVisible() && !a->objectName().isEmpty() &&
                    !b->objectName().isEmpty() && a->geometry().intersects(b->geometry()))
                    overlaps << a->objectName() + QLatin1Char('/') + b->objectName();
            }
    }
    return overlaps;
}

TEST_F(ConvertDialogTest, NoCaptionIsCutOrCoveredAtAnyFontSizeAndTheDialogIsCentred) {
    for (const int points : {9, 14, 20}) {
        SCOPED_TRACE(points);
        dialog.setFont(QFont(QStringLiteral("DejaVu Sans"), points));
        QStringList cut, overlaps;
        QPoint offCentre;
        QRect original, preview, fileSize;
        run(pictures.file("picture.png"), [&] {
            // As it opens; a longer hint below may widen it afterwards.
            offCentre =
                dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
            chooseFormat("JPG");
            dialog.LQuality->setText(QStringLiteral("Best quality, largest file"));
            dialog.RBProportional->click();
            dialog.BPreview->click(); // the file size shown
            QApplication::processEvents();
            cut = CutCaptions(dialog);
            overlaps = Overlaps(dialog, dialog.GroupBox1, dialog.QualityGroup);
            original = dialog.CtrlImage->geometry();
            preview = dialog.CtrlImage2->geometry();
            fileSize = dialog.LFileSize->geometry();
        });
        EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
        EXPECT_TRUE(overlaps.isEmpty()) << overlaps.join(", ").toStdString();
        EXPECT_LE(offCentre.manhattanLength(), 6); // centred to a few pixels, not merely placed
        // The preview's file size right under it, the two pictures side by side alike.
        EXPECT_GE(fileSize.top(), preview.bottom());
        EXPECT_LE(fileSize.top() - preview.bottom(), 2 * fileSize.height());
        EXPECT_GE(fileSize.left(), preview.left());
        EXPECT_LE(fileSize.right(), preview.right());
        EXPECT_EQ(original.top(), preview.top());
        EXPECT_EQ(original.height(), preview.height());
        EXPECT_LE(std::abs(original.width() - preview.width()), 1); // an odd pixel left over
    }
}

} // namespace
