// RefreshImage after an edit was saved: the item shows the saved picture before the event
// loop runs again.

#include "SolidImages.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// The colour in the middle of the item's thumbnail, as the strip draws it now.
QColor drawnColour(widgets::ThumbStrip& strip, int index) {
    const QImage shot = strip.viewport()->grab().toImage();
    return shot.pixelColor(strip.itemRect(index).center());
}

TEST(KvImageGroupRefresh, TheItemShowsTheSavedPictureAtOnce) {
    struct Case {
        const char* name;
        int index; // as RefreshImage is given it
    };
    for (const Case& c : {Case{"the current image", -1}, Case{"by its index", 1}}) {
        SCOPED_TRACE(c.name);
        test::TempFolder cacheHome;
        test::TempFolder pictures;
        for (const char* name : {"a.png", "b.png", "c.png"})
            imaging::saveImage(test::solid(80, 60, Qt::blue), pictures.file(name).toStdString());
        widgets::ImageView view;
        widgets::ThumbStrip strip;
        strip.resize(300, 400);
        strip.setThumbColor(Qt::white);
        strip.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
        auto* group = new KvImageGroup(cacheHome.path() + "cache/");
        group->Attach(&view, &strip);
        group->OpenFolder(pictures.path());
        ASSERT_TRUE(QTest::qWaitFor([group] { return !group->Filling(); }, 30000));
        strip.setSelectedIndex(1);
        group->SelectImage(&strip, 1);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return test::near(drawnColour(strip, 1), Qt::blue); }, 5000));

        // The edit is written back into b.png, as saving does.
        imaging::saveImage(test::solid(80, 60, Qt::red), group->CurrentFile.toStdString());
        group->RefreshImage(c.index);
        EXPECT_EQ(strip.itemSource(1), pictures.file("b.png"));
        EXPECT_TRUE(test::near(drawnColour(strip, 1), Qt::red))
            << drawnColour(strip, 1).name().toStdString();
        EXPECT_TRUE(test::near(drawnColour(strip, 0), Qt::blue)); // the others stay

        group->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
