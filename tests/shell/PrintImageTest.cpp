/*
 * Checks printing in two ways. First, `PrintPlacement` is run on a fixed page and image, and the
 * rectangle it returns is compared with one worked by hand. Second, the main window's print
 * command is driven through `TDMain`. When a picture is shown, the command opens a `TDPrintImage`
 * dialog; the test sends that dialog's preview to a PDF and renders the page with pdftoppm. When
 * nothing is shown, no modal dialog must appear.
 */
#include "shell/PrintImage.h"

#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

using Position = PrintOptions::Position;
using Size = PrintOptions::Size;

// One placement case. `what` names the generated test, and `expected` is in page pixels at 100
// dpi.
struct PlacementCase {
    const char* what;
    Position position;
    Size size;
    int percent;
    double imageDpi;
    QRectF expected;
};

class PrintPlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// A letter page at 100 dpi (850 x 1100) with half-inch margins; a 400 x 200 image.
TEST_P(PrintPlacementTest, PutsTheImageWhereTheOptionsSay) {
    PrintOptions options;
    options.position = GetParam().position;
    options.size = GetParam().size;
    options.percent = GetParam().percent;
    EXPECT_EQ(PrintPlacement(QSizeF(850, 1100), 100, QSize(400, 200), GetParam().imageDpi, options),
              GetParam().expected);
}

// Worked numbers: 0.5 inch margins leave a 750 x 1000 area starting at (50, 50). Fit scales 400 x
// 200 to 750 x 375, and centring puts its top at 50 + (1000 - 375) / 2 = 362.5. At 200 dpi,
// Original halves the image to 200 x 100, and Top centres it across: 50 + (750 - 200) / 2 = 325.
// At 200 percent the image is 800 x 400, so centring gives x = 50 + (750 - 800) / 2 = 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintPlacementTest,
    ::testing::Values(PlacementCase{"FitCentred", Position::Centre, Size::FitToPage, 100, 100,
                                    QRectF(50, 362.5, 750, 375)},
                      PlacementCase{"FitTopLeft", Position::TopLeft, Size::FitToPage, 100, 100,
                                    QRectF(50, 50, 750, 375)},
                      PlacementCase{"OriginalTopLeft", Position::TopLeft, Size::Original, 100, 100,
                                    QRectF(50, 50, 400, 200)},
                      PlacementCase{"OriginalAtTwiceThePageResolution", Position::Top,
                                    Size::Original, 100, 200, QRectF(325, 50, 200, 100)},
                      PlacementCase{"HalfBottomRight", Position::BottomRight, Size::Percent, 50,
                                    100, QRectF(600, 950, 200, 100)},
                      PlacementCase{"DoubleRunsPastTheMarginsCentred", Position::Centre,
                                    Size::Percent, 200, 100, QRectF(25, 350, 800, 400)}),
    [](const auto& tested) { return std::string(tested.param.what); });

class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDir(home.path());
        QImage grey(120, 90, QImage::Format_RGB32);
        grey.fill(QColor(128, 128, 128));
        ASSERT_TRUE(grey.save(pictures.file(QStringLiteral("grey.png"))));
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter;
};

// The rendered centre of a PDF's first page.
QColor PageCentre(const QString& pdf, const QString& folder) {
    // pdftoppm renders page one at 30 dpi into a single file named prefix.png. If it fails, the
    // image is null and an invalid colour comes back, which the caller asserts against.
    const QString prefix = folder + QStringLiteral("page");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-singlefile"),
                       QStringLiteral("-png"), pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    return page.isNull() ? QColor() : page.pixelColor(page.width() / 2, page.height() / 2);
}

TEST_F(PrintCommand, PrintsTheEditedImageToAPdfPage) {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is needed to look at the printed page";
    home.write(QStringLiteral("app.inf"),
               "NavHeight=200\r\nDir=" + QFile::encodeName(pictures.path()) + "\r\n");
    TDMain window;
    test::StartUp(window);
    QTRY_VERIFY_WITH_TIMEOUT(!window.Viewer()->Picture().empty(), 10000);
    window.findChild<QToolButton*>(QStringLiteral("BBrighten"))->click();
    const QString pdf = home.file(QStringLiteral("printed.pdf"));
    bool shown = false;
    // The zero-delay timer runs inside the event loop of the modal dialog that `trigger` opens.
    // That lets the lambda print the preview and then reject the dialog, so that `trigger`
    // returns.
    QTimer::singleShot(0, &window, [&] {
        auto* dialog = qobject_cast<TDPrintImage*>(QApplication::activeModalWidget());
        if (!dialog)
            return; // the test fails below; the command returns without a dialog
        shown = true;
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        dialog->findChild<QPrintPreviewWidget*>()->print();
        dialog->reject();
    });
    window.findChild<QAction*>(QStringLiteral("MPrintImage"))->trigger();
    ASSERT_TRUE(shown);
    // If the command opened no dialog, the PDF never exists; `shown` has already failed the test
    // above this point.
    const QColor centre = PageCentre(pdf, home.path());
    ASSERT_TRUE(centre.isValid());
    // Brightened by gamma 1.2: 255 * (128 / 255)^(1 / 1.2) = 143; the file still holds 128.
    EXPECT_NEAR(centre.red(), 143, 3);
    EXPECT_NEAR(centre.green(), 143, 3);
    EXPECT_EQ(QImage(pictures.file(QStringLiteral("grey.png"))).pixelColor(60, 45),
              QColor(128, 128, 128));
    // Only the viewer was brightened, and printing left the file untouched, so the command must
    // not ask anything, for example about saving.
    EXPECT_TRUE(prompter.prompts().isEmpty())
        << prompter.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PrintCommand, AnEmptyViewerOpensNoDialog) {
    TDMain window; // a first run: no folder is open, nothing is shown
    test::StartUp(window);
    QAction* print = window.findChild<QAction*>(QStringLiteral("MPrintImage"));
    // The action is enabled even though nothing is shown. So any refusal has to come from the
    // command itself when it runs, not from a disabled action.
    ASSERT_TRUE(print->isEnabled());
    bool opened = false;
    QTimer::singleShot(0, &window, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    print->trigger();
    // Processes pending events so the timer fires even when `trigger` opened no modal loop of its
    // own.
    QTest::qWait(0);
    EXPECT_FALSE(opened);
}

} // namespace
