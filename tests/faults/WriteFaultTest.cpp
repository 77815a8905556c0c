// Every path that writes a file of the user's or of the program, with the nth write, sync
// or rename failing as a full disk (ENOSPC), a failing disk (EIO) or a permission change
// (EACCES) would make it: the old file stays whole, no temporary file is left beside it,
// and the failure is reported (to the user where the program talks to them).
#include "FaultInjection.h"
#include "ImageFixtures.h"
#include "RecordingPrompter.h"
#include "ViewerWithGroup.h"
#include "convert/SaveConverted.h"
#include "convert/SaveFormats.h"
#include "imaging/Imaging.h"
#include "settings/KvApplication.h"
#include "shell/ChangeSaving.h"
#include "shell/CustomColors.h"
#include "text/TextHelpers.h"
#include "thumbs/NameValueList.h"
#include "thumbs/ThumbnailJobs.h"

#include <QColorDialog>
#include <QDirIterator>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace vistorn;
using test::FaultCall;

namespace {

// A viewer, strip and group over a temporary folder, answering every prompt with Cancel
// and keeping what it said.
struct Bench : test::ViewerWithGroup {
    void openImage(const QString& name) {
        test::WriteQuadrantPicture(folder.file(name), 64, 48);
        group->OpenFolder(folder.path());
        group->SelectImage(&strip, 0);
        ASSERT_EQ(group->CurrentFile, folder.file(name));
    }
    bool settle() { return ChangeSaving{&viewer, group, 2, 3, nullptr}.SettleChanges(true, true); }

    QString messages() const { return prompter.texts().join(QLatin1Char('\n')); }

    test::RecordingPrompter prompter{QMessageBox::Cancel};
};

// What a write path reported: empty when it says it succeeded.
using Report = QString;

struct WritePath {
    const char* name;
    // Makes the file the write replaces, and anything the write needs; returns its path.
    std::function<QString(Bench&)> prepare;
    // Writes through the program.
    std::function<Report(Bench&, const QString& target)> write;
};

Report fromError(const std::function<void()>& work) {
    try {
        work();
    } catch (const imaging::ImagingError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

const WritePath paths[] = {
    {"AppInf",
     [](Bench& b) {
         SetAppDir(b.folder.path());
         return b.folder.write("app.inf", "Delay=3\r\nKept=as it was\r\n");
     },
     [](Bench&, const QString&) {
         KvApplication settings(nullptr);
         settings.SetValue(QStringLiteral("Delay"), QStringLiteral("9"));
         return settings.Save() ? Report() : settings.LastError();
     }},
    {"ColorsDat", [](Bench& b) { return b.folder.write("colors.dat", "ColorA=FFFFFF\r\n"); },
     [](Bench&, const QString& target) {
         QColorDialog::setCustomColor(0, QColor(0x12, 0x34, 0x56));
         return fromError([&] { SaveCustomColors(target); });
     }},
    {"CacheList",
     [](Bench& b) { return b.folder.write("cache/dirnums.dat", "1\r\n0\r\n/a/=0\r\n"); },
     [](Bench&, const QString& target) {
         NameValueList list;
         EXPECT_TRUE(list.Load(target));
         list.Append(QStringLiteral("/b/=1"));
         QString error;
         return list.Save(target, &error) ? Report() : error;
     }},
    {"Thumbnail",
     [](Bench& b) {
         test::WriteQuadrantPicture(b.folder.file("photo.png"), 64, 48);
         imaging::saveImage(test::Colourful(32, 32), b.folder.file("thumb.jpg").toStdString());
         return b.folder.file("thumb.jpg");
     },
     [](Bench& b, const QString& target) {
         bool written = false;
         Report error;
         ThumbnailJobs jobs([&](ThumbnailJobs::Result& result) {
             written = result.written;
             error = result.writeError;
         });
         ThumbnailJobs::Job job;
         job.imagePath = b.folder.file("photo.png");
         job.name = QStringLiteral("photo.png");
         job.thumb = target;
         jobs.Queue(job);
         jobs.WaitUntilIdle();
         jobs.CommitNow();
         EXPECT_EQ(written, error.isEmpty());
         return error;
     }},
    {"EditedImage",
     [](Bench& b) {
         b.openImage(QStringLiteral("tone.png"));
         b.viewer.Act("Equalize");
         return b.folder.file("tone.png");
     },
     [](Bench& b, const QString&) {
         b.settle();
         return b.messages();
     }},
    {"LosslessTurn",
     [](Bench& b) {
         b.openImage(QStringLiteral("turn.jpg"));
         b.viewer.Act("RotateRight");
         return b.folder.file("turn.jpg");
     },
     [](Bench& b, const QString&) {
         b.settle();
         return b.messages();
     }},
    {"SaveAs",
     [](Bench& b) {
         b.openImage(QStringLiteral("shown.png"));
         imaging::saveImage(test::Colourful(20, 10), b.folder.file("copy.jpg").toStdString());
         return b.folder.file("copy.jpg");
     },
     [](Bench& b, const QString& target) {
         return fromError([&] {
             int width = 64, height = 48;
             SaveConverted(b.viewer, target, width, height, ColorsTrueColor24, 85, 0,
                           SaveNoResize | SaveLanczos);
         });
     }},
};

// Every file under the folder, hidden ones too, with its bytes.
std::map<QString, QByteArray> contents(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }
    return files;
}

struct Case {
    const WritePath* path;
    FaultCall call;
};

class WriteFaultTest : public ::testing::TestWithParam<Case> {};

TEST_P(WriteFaultTest, KeepsTheOldFileLeavesNoTemporaryAndReports) {
    const WritePath& path = *GetParam().path;
    const FaultCall call = GetParam().call;

    // A clean run counts the calls of this kind, which is how many faults there are to try.
    int calls = 0;
    {
        Bench bench;
        const QString target = path.prepare(bench);
        const QByteArray old = bench.folder.read(target.mid(bench.folder.path().size()));
        test::ArmFault(call, 0, 0);
        const Report report = path.write(bench, target);
        calls = test::FaultCallsSeen();
        test::DisarmFault();
        ASSERT_TRUE(report.isEmpty()) << report.toStdString();
        ASSERT_NE(bench.folder.read(target.mid(bench.folder.path().size())), old);
    }
    if (call != FaultCall::Sync) { // a sync is worth having, but a path may do without
        ASSERT_GT(calls, 0);
    }

    int tried = 0;
    for (int nth = 1; nth <= calls; ++nth)
        for (const int error : {ENOSPC, EIO, EACCES}) {
            SCOPED_TRACE(test::FaultCallName(call).toStdString() + " #" + std::to_string(nth) +
                         " fails with " + std::strerror(error));
            Bench bench;
            const QString target = path.prepare(bench);
            const auto before = contents(bench.folder.path());
            Report report;
            {
                const test::ScopedFault fault(call, nth, error);
                report = path.write(bench, target);
                ASSERT_TRUE(test::FaultFired());
            }
            EXPECT_FALSE(report.isEmpty()) << "the failure went unreported";
            // The old file whole, and nothing else changed or left behind.
            EXPECT_EQ(contents(bench.folder.path()), before);
            ++tried;
        }
    std::printf("%s, %s: %d calls, %d faults tried\n", path.name,
                qPrintable(test::FaultCallName(call)), calls, tried);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const WritePath& path : paths)
        for (const FaultCall call : {FaultCall::Write, FaultCall::Sync, FaultCall::Rename})
            cases.push_back({&path, call});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.path->name) + "_" +
           test::FaultCallName(info.param.call).toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryWritePath, WriteFaultTest, ::testing::ValuesIn(allCases()), caseName);

} // namespace
