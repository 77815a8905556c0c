// Smaller details of the main window: how the navigator's parts look.

#include "MainWindowStart.h"
#include "RecordingPrompter.h"
#include "SolidImages.h"
#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "shell/TDMain.h"
#include "widgets/PlacesDropdown.h"
#include "widgets/ThumbStrip.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace vistorn;

namespace {

void writePicture(const QString& path, const QColor& color) {
    imaging::saveImage(test::solid(64, 48, color), path.toStdString());
}

// The shipped settings with a white navigator, so black lines show against it.
class DesignDetails : public ::testing::Test {
protected:
    void start(const QByteArray& replaced = "BackgroundColor=16777215") {
        test::UseHomeWithShippedSettings(home, pictures.path());
        QByteArray settings = home.read(QStringLiteral("app.inf"));
        const QByteArray key = replaced.left(replaced.indexOf('=') + 1);
        const qsizetype at = settings.indexOf(key);
        ASSERT_GE(at, 0) << key.constData();
        settings.replace(at, settings.indexOf('\r', at) - at, replaced);
        home.write(QStringLiteral("app.inf"), settings);
        window = std::make_unique<TDMain>(); // after the home and its files are in place
        test::StartUp(*window);
    }
    template <typename T> T* child(const char* name) const {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    test::TempFolder home;
    test::TempFolder pictures;
    test::RecordingPrompter prompter;
    std::unique_ptr<TDMain> window;
};

TEST_F(DesignDetails, TheStripDrawsABlackLineAroundEachThumbnail) {
    writePicture(pictures.file(QStringLiteral("a.png")), Qt::red);
    start();
    auto* strip = child<widgets::ThumbStrip>("CtrlThumbs");
    const auto isRed = [](QRgb pixel) { return test::near(QColor(pixel), Qt::red); };
    QImage shot;
    const QPoint middle = strip->itemRect(0).center();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = strip->viewport()->grab().toImage();
            return isRed(shot.pixel(middle));
        },
        10000));
    // From the middle outwards to the picture's edges, then one pixel on: the line.
    int left = middle.x(), right = middle.x(), top = middle.y(), bottom = middle.y();
    while (isRed(shot.pixel(left - 1, middle.y())))
        --left;
    while (isRed(shot.pixel(right + 1, middle.y())))
        ++right;
    while (isRed(shot.pixel(middle.x(), top - 1)))
        --top;
    while (isRed(shot.pixel(middle.x(), bottom + 1)))
        ++bottom;
    for (const QPoint& edge : {QPoint(left - 1, middle.y()), QPoint(right + 1, middle.y()),
                               QPoint(middle.x(), top - 1), QPoint(middle.x(), bottom + 1)}) {
        SCOPED_TRACE(testing::Message() << edge.x() << "," << edge.y());
        EXPECT_EQ(QColor(shot.pixel(edge)), QColor(Qt::black));
    }
    EXPECT_GE(right - left + 2, 60); // the picture itself, not a stray red pixel
}

TEST_F(DesignDetails, ThePlacesDropDownIs22HighWithRowsOf16UnlessItsFontNeedsMore) {
    struct Case {
        const char* font; // app.inf's Font line
        bool fits;        // the font's lines fit the heights
    };
    for (const Case& c :
         {Case{"Font=Comic Sans MS++8+16777215+", true}, Case{"Font=DejaVu Sans+B+16+0+", false}}) {
        SCOPED_TRACE(c.font);
        start(c.font);
        auto* places = child<widgets::PlacesDropdown>("CtrlDirDropdown");
        ASSERT_GT(places->count(), 0);
        const int line = places->fontMetrics().height();
        EXPECT_EQ(line + 6 <= 22, c.fits);
        EXPECT_EQ(places->height(), std::max(22, line + 6));
        EXPECT_EQ(places->view()->sizeHintForRow(0), std::max(16, line));
        EXPECT_EQ(places->maxVisibleItems(), 12);
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
