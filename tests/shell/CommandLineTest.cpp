/*
 * Checks how raw program arguments are read and how a start path is chosen from them.
 * ParseCommandLine turns argument bytes into a CommandLine with a home folder, the paths, help and
 * version flags and an error text; a table of cases runs through it and each failure names the
 * arguments it came from. ChooseStartPath is then tried on real files made in a temporary folder,
 * including one whose name is not valid UTF-8, to show that the first existing path is chosen and
 * that a missing path before it is reported.
 */
#include "shell/CommandLine.h"

#include "TempFolder.h"
#include "platform/NativeNames.h"

#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vistorn;

namespace {

// Arguments reach the parser as raw bytes, so each literal is kept as bytes and never decoded; no
// literals give an empty list.
QList<QByteArray> args(std::initializer_list<const char*> list) {
    QList<QByteArray> out;
    for (const char* a : list)
        out << QByteArray(a);
    return out;
}

TEST(ParseCommandLine, OptionsPathsAndTheEndOfOptions) {
    // The rows show that "--" ends the options, so any later word starting with a dash is a path,
    // that a lone "-" is a path, and that "--home" without a value or an unknown option is an
    // error.
    const struct {
        QList<QByteArray> arguments;
        QString home;
        QList<QByteArray> paths;
        bool help;
        bool version;
        bool error;
    } cases[] = {
        {args({}), "", {}, false, false, false},
        {args({"/p/a b.jpg"}), "", args({"/p/a b.jpg"}), false, false, false},
        {args({"a.jpg", "b.jpg", "c"}), "", args({"a.jpg", "b.jpg", "c"}), false, false, false},
        {args({"--home", "/h", "x.png"}), "/h", args({"x.png"}), false, false, false},
        {args({"--home=/h d", "x.png"}), "/h d", args({"x.png"}), false, false, false},
        {args({"--", "-x.jpg"}), "", args({"-x.jpg"}), false, false, false},
        {args({"--", "--home", "--"}), "", args({"--home", "--"}), false, false, false},
        {args({"x.jpg", "--", "-y.jpg"}), "", args({"x.jpg", "-y.jpg"}), false, false, false},
        {args({"-"}), "", args({"-"}), false, false, false},
        {args({"--help"}), "", {}, true, false, false},
        {args({"-v"}), "", {}, false, true, false},
        {args({"-x.jpg"}), "", {}, false, false, true},
        {args({"--home"}), "", {}, false, false, true},
        {args({"--zoom=2"}), "", {}, false, false, true},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.arguments);
        // Joining an empty list would print nothing, so "(none)" makes a failure of that row
        // readable.
        const QByteArray shown = c.arguments.isEmpty() ? "(none)" : c.arguments.join(' ');
        EXPECT_EQ(line.home, c.home) << shown.constData();
        EXPECT_EQ(line.paths, c.paths) << shown.constData();
        EXPECT_EQ(line.help, c.help) << shown.constData();
        EXPECT_EQ(line.version, c.version) << shown.constData();
        // Only whether an error text was given is compared here; its wording is checked in the
        // next test.
        EXPECT_EQ(!line.error.isEmpty(), c.error) << shown.constData();
    }
}

TEST(ParseCommandLine, ALeadingDashNamesTheWayOut) {
    const CommandLine line = ParseCommandLine(args({"-x.jpg"}));
    EXPECT_TRUE(line.error.contains(QStringLiteral("vistorn -- -x.jpg")))
        << line.error.toStdString();
}

// The bytes of a name that is no valid UTF-8 reach the file system unchanged.
TEST(ChooseStartPath, TheFirstExistingPathWinsLookedUpByItsOwnBytes) {
    test::TempFolder folder;
    // The folder's path in the file system's own bytes, so names can be appended byte by byte; the
    // {base} row expects folder.path(), and the rows append names directly, so it ends in a
    // separator.
    const QByteArray base = QFile::encodeName(folder.path());
    folder.write("a b.jpg", "x");
    folder.write("-x.jpg", "x");
    const QByteArray latin1Name = base + "caf\xe9.jpg"; // "café" in Latin-1
    // The file is made with open on the raw bytes rather than through Qt, so its name on disk is
    // exactly those bytes.
    const int fd = ::open(latin1Name.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    EXPECT_TRUE(ArgumentExists(latin1Name));
    // A name that differs only in its last non-ASCII byte is not found, so the lookup compares
    // bytes rather than a lossy decoding.
    EXPECT_FALSE(ArgumentExists(base + "caf\xe8.jpg"));

    // A dash name is a plain path here; a missing path ahead of an existing one ends up in missing
    // while the existing one is chosen; a folder is accepted; no paths give empty results.
    const struct {
        QList<QByteArray> paths;
        QString path;
        QString missing;
    } cases[] = {
        {{base + "a b.jpg"}, folder.file("a b.jpg"), ""},
        {{base + "-x.jpg", base + "a b.jpg"}, folder.file("-x.jpg"), ""},
        {{base + "gone.jpg", base + "a b.jpg"}, folder.file("a b.jpg"), folder.file("gone.jpg")},
        {{base + "gone.jpg"}, "", folder.file("gone.jpg")},
        {{latin1Name}, platform::nameFromNative(latin1Name), ""}, // the same bytes when opened
        {{base}, folder.path(), ""},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        const StartRequest request = ChooseStartPath(c.paths);
        EXPECT_EQ(request.path, c.path) << c.paths.join(' ').constData();
        EXPECT_EQ(request.missing, c.missing) << c.paths.join(' ').constData();
    }
}

} // namespace
