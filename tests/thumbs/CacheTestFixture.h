#pragma once
// What the thumbnail cache's tests share: a scratch folder with real pictures, a strip, and
// visits that wait until a folder is filled.

#include "FixtureImages.h"
#include "TempFolder.h"
#include "imaging/ImageLoader.h"
#include "imaging/ImageSaver.h"
#include "thumbs/KvImageCache.h"
#include "widgets/ThumbStrip.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace vistorn::test {

namespace fixtures = vistorn::imaging::testing;

// Enters the folder as the image group does, asks for every thumbnail into a cleared
// strip and waits until the folder is filled; returns how many thumbnails were made.
inline int VisitFolder(KvImageCache& cache, widgets::ThumbStrip& strip, const QString& folder,
                       const QStringList& names) {
    QSignalSpy made(&cache, &KvImageCache::thumbnailMade);
    cache.EnterFolder(folder);
    strip.clear();
    for (const QString& name : names)
        cache.GetThumb(folder + name, strip.addItem());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cache.Busy(); }, 60000));
    return int(made.count());
}

// The file's bytes, or "<missing>".
inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Names the cases of a table by their `what`.
template <typename Case> std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
    return param.param.what;
}

inline const QDateTime Taken(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::LocalTime);

// Whole minutes since 1 January 1978 of a local wall-clock time.
inline qint64 Minutes(const QDateTime& local) {
    return QDate(1978, 1, 1).daysTo(local.date()) * 1440 + local.time().hour() * 60 +
           local.time().minute();
}

inline void SetModified(const QString& path, const QDateTime& when) {
    const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

class CacheTest : public ::testing::Test {
protected:
    QString CacheFolder() const { return root.path() + QStringLiteral("cache/"); }
    QString Folder(const QString& name) const { return root.path() + name + QLatin1Char('/'); }

    // A real picture of its own size, so thumbnails of different images differ.
    QString Picture(const QString& folder, const QString& name, int width = 120,
                    int height = 80) const {
        QDir().mkpath(folder);
        const QString path = folder + name;
        const std::string extension = imaging::extensionOf(name.toStdString());
        fixtures::writeBytes(path.toStdString(),
                             imaging::encodeImage(fixtures::noisy(width, height),
                                                  imaging::canWriteExtension(extension)
                                                      ? extension
                                                      : std::string("jpg")));
        SetModified(path, Taken);
        return path;
    }

    // Opens the folder as the image group does and waits until it is filled;
    // returns how many thumbnails had to be made.
    int Visit(KvImageCache& cache, const QString& folder, const QStringList& names) {
        return VisitFolder(cache, strip, folder, names);
    }

    QByteArray Read(const QString& relative) const { return ReadFile(CacheFolder() + relative); }

    QByteArray Header(qint64 next, qint64 total, int width = 96, int height = 96, int quality = 82,
                      qint64 max = 100000000) const {
        return QStringLiteral("%1\r\n%2\r\n%3\r\n%4\r\n%5\r\n%6\r\n")
            .arg(next)
            .arg(total)
            .arg(max)
            .arg(width)
            .arg(height)
            .arg(quality)
            .toUtf8();
    }

    qint64 SizeOf(const QString& relative) const {
        return QFileInfo(CacheFolder() + relative).size();
    }

    test::TempFolder root;
    widgets::ThumbStrip strip;
};

} // namespace vistorn::test
