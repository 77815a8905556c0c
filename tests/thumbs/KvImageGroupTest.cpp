#include "thumbs/KvImageGroup.h"

#include "TempFolder.h"
#include "imaging/Imaging.h"
#include "widgets/ImageView.h"
#include "widgets/Prompter.h"
#include "widgets/ThumbStrip.h"

#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

void writePicture(const QString& path, int grey = 128) {
    imaging::Image image(8, 6, 3);
    std::fill(image.data(), image.data() + image.byteCount(), std::uint8_t(grey));
    imaging::saveImage(image, path.toStdString());
}

class KvImageGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        widgets::Prompter::setAnswerer([this](const widgets::Prompt& prompt) {
            prompts << prompt.text;
            widgets::PromptAnswer answer;
            answer.text = nextText;
            return answer;
        });
        group = new KvImageGroup(cacheHome.path() + "cache/");
        group->Attach(&view, &strip);
    }
    void TearDown() override {
        if (group)
            group->Release();
        widgets::Prompter::setAnswerer({});
    }
    void fill(const QStringList& names) {
        for (const QString& name : names)
            writePicture(pictures.file(name));
    }
    QStringList captions() const {
        QStringList list;
        for (int i = 0; i < strip.count(); ++i)
            list << strip.itemCaption(i);
        return list;
    }

    test::TempFolder cacheHome;
    test::TempFolder pictures;
    widgets::ImageView view;
    widgets::ThumbStrip strip;
    KvImageGroup* group = nullptr;
    QStringList prompts;
    std::optional<QString> nextText;
};

TEST_F(KvImageGroupTest, ListsOnlyImagesInFileManagerOrderWithCaptions) {
    fill({"b10.png", "B2.JPG", "a.bmp"});
    pictures.write("notes.txt", "x");
    pictures.write("paper.pdf", "x");
    pictures.write("sub/inner.png", "x");
    group->OpenFolder(pictures.path());
    EXPECT_EQ(group->Names, QStringList({"a.bmp", "B2.JPG", "b10.png"}));
    EXPECT_EQ(group->Files.first(), pictures.file("a.bmp"));
    EXPECT_EQ(captions(), group->Names);
    EXPECT_EQ(strip.selectedIndex(), 0);
    EXPECT_EQ(group->CurrentIndex, -1); // the caller shows the first image
}

TEST_F(KvImageGroupTest, AnEmptyFolderTextEmptiesTheStripAndScansNothing) {
    fill({"a.png"});
    group->OpenFolder(pictures.path());
    group->OpenFolder("");
    EXPECT_EQ(strip.count(), 0);
    EXPECT_TRUE(group->Names.isEmpty());
    group->NextImage();
    EXPECT_EQ(group->CurrentIndex, -1);
}

TEST_F(KvImageGroupTest, NextAndPreviousWrapAround) {
    fill({"1.png", "2.png", "3.png"});
    group->OpenFolder(pictures.path());
    strip.setSelectedIndex(2);
    group->SelectImage(&strip, 2);
    group->NextImage();
    EXPECT_EQ(group->CurrentIndex, 0);
    EXPECT_EQ(strip.selectedIndex(), 0);
    group->PrevImage();
    EXPECT_EQ(group->CurrentIndex, 2);
    EXPECT_EQ(group->CurrentFile, pictures.file("3.png"));
}

TEST_F(KvImageGroupTest, SelectingAnImageShowsItInTheViewer) {
    writePicture(pictures.file("grey.png"), 200);
    group->OpenFolder(pictures.path());
    group->SelectImage(&strip, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view.image().isNull(), 5000);
    EXPECT_EQ(QColor(view.image().pixel(0, 0)), QColor(200, 200, 200));
}

struct DeleteCase {
    int count;
    int deleted;
    int selectedAfter;
};

class DeleteImageTest : public KvImageGroupTest,
                        public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteImageTest, SelectsThePreviousImageOrTheNewFirst) {
    const DeleteCase& c = GetParam();
    for (int i = 0; i < c.count; ++i)
        writePicture(pictures.file(QStringLiteral("%1.png").arg(i)));
    group->OpenFolder(pictures.path());
    strip.setSelectedIndex(c.deleted);
    group->SelectImage(&strip, c.deleted);
    const QString doomed = group->CurrentFile;
    EXPECT_TRUE(group->DeleteImage(-1));
    EXPECT_FALSE(QFileInfo::exists(doomed));
    EXPECT_EQ(strip.count(), c.count - 1);
    EXPECT_EQ(group->CurrentIndex, c.selectedAfter);
    EXPECT_EQ(group->Files.size(), c.count - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeleteImageTest,
                         ::testing::Values(DeleteCase{3, 0, 0}, DeleteCase{3, 2, 1},
                                           DeleteCase{3, 1, 0}, DeleteCase{1, 0, -1}));

TEST_F(KvImageGroupTest, RenameNeverOverwritesAndIgnoresUnchangedEmptyOrCancelledNames) {
    fill({"a.png", "b.png"});
    const QByteArray before = pictures.read("b.png");
    group->OpenFolder(pictures.path());
    group->SelectImage(&strip, 0);
    for (const std::optional<QString>& answer :
         {std::optional<QString>("a.png"), std::optional<QString>(""),
          std::optional<QString>(std::nullopt)}) {
        nextText = answer;
        EXPECT_FALSE(group->RenameImage({}, -1, true));
    }
    EXPECT_TRUE(prompts.size() == 3 && QFileInfo::exists(pictures.file("a.png")));

    nextText = "b.png";
    EXPECT_FALSE(group->RenameImage({}, -1, true));
    EXPECT_TRUE(prompts.last().contains("already exists"));
    EXPECT_EQ(pictures.read("b.png"), before);
    EXPECT_TRUE(QFileInfo::exists(pictures.file("a.png")));

    EXPECT_FALSE(group->RenameImage("sub/c.png", -1, false));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("a.png")));

    EXPECT_TRUE(group->RenameImage("c.png", -1, false));
    EXPECT_TRUE(QFileInfo::exists(pictures.file("c.png")));
    EXPECT_FALSE(QFileInfo::exists(pictures.file("a.png")));
    EXPECT_EQ(group->CurrentFile, pictures.file("c.png"));
    EXPECT_EQ(strip.itemCaption(0), "c.png");
}

TEST_F(KvImageGroupTest, AFolderChangeDuringAFillShowsOnlyTheNewFolder) {
    for (int i = 0; i < 60; ++i)
        writePicture(pictures.file(QStringLiteral("big%1.png").arg(i)));
    test::TempFolder second;
    writePicture(second.file("only.png"));
    for (const int after : {0, 5}) {
        // Changes the folder once the first fill has listed `after` images.
        std::function<void()> changeFolder = [&] {
            if (group->Names.size() < after)
                QTimer::singleShot(0, changeFolder);
            else
                group->OpenFolder(second.path());
        };
        QTimer::singleShot(0, changeFolder);
        group->OpenFolder(pictures.path());
        EXPECT_EQ(group->Names, QStringList({"only.png"})) << "after " << after;
        EXPECT_EQ(captions(), QStringList({"only.png"})) << "after " << after;
    }
}

TEST_F(KvImageGroupTest, ReleaseDuringAFillFreesTheGroupOnceTheScanUnwinds) {
    for (int i = 0; i < 30; ++i)
        writePicture(pictures.file(QStringLiteral("p%1.png").arg(i)));
    KvImageGroup* released = group;
    group = nullptr;
    QTimer::singleShot(0, [released] { released->Release(); });
    released->OpenFolder(pictures.path());
    // Under AddressSanitizer any use of the group after it was freed fails here.
    EXPECT_LT(strip.count(), 30);
}

} // namespace
