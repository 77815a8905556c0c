// The help files as the home folder may hold them: missing, or FIFOs in their place.
// Opening the help then says which file is missing and where it was looked for, and
// nothing waits on a FIFO.
#include "FifoBait.h"
#include "RecordingPrompter.h"
#include "TempFolder.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

const QByteArray document = "<html><body><h2><a name=\"Overview\">Overview</a></h2>"
                            "<p>Welcome to the help.</p></body></html>";

class HelpFiles : public ::testing::Test {
protected:
    void SetUp() override { SetAppDir(home.path()); }

    // Opens the help as the main window does; true when its window was shown modally.
    static bool OpenShows(TDHelp& help) {
        bool shown = false;
        QTimer closer;
        closer.setSingleShot(true);
        QObject::connect(&closer, &QTimer::timeout, &help, [&] {
            shown = QApplication::activeModalWidget() == &help;
            help.close();
        });
        closer.start(0);
        help.Open();
        closer.stop();
        return shown;
    }

    // What the user was told, in turn.
    QStringList told() const { return prompter.texts(); }

    test::TempFolder home;
    test::RecordingPrompter prompter;
};

struct MissingCase {
    const char* what;
    bool topics;
    bool document;
    QStringList missing;
    bool opens;
};

class HelpFilesMissing : public HelpFiles, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(HelpFilesMissing, SaysWhichFileIsMissingAndWhere) {
    const MissingCase& c = GetParam();
    if (c.topics)
        home.write(QStringLiteral("help.dat"), "Overview\n");
    if (c.document)
        home.write(QStringLiteral("help.htm"), document);
    TDHelp help;
    EXPECT_EQ(help.MissingFiles(), c.missing);
    EXPECT_EQ(OpenShows(help), c.opens);
    if (c.missing.isEmpty()) {
        EXPECT_TRUE(told().isEmpty()) << told().join('\n').toStdString();
        return;
    }
    ASSERT_EQ(told().size(), 1);
    for (const QString& name : c.missing)
        EXPECT_TRUE(told().first().contains(name)) << told().first().toStdString();
    EXPECT_TRUE(told().first().contains(home.path())) << told().first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpFilesMissing,
    ::testing::Values(MissingCase{"Neither", false, false, {"help.dat", "help.htm"}, false},
                      MissingCase{"NoDocument", true, false, {"help.htm"}, false},
                      MissingCase{"NoTopics", false, true, {"help.dat"}, true},
                      MissingCase{"Both", true, true, {}, true}),
    [](const ::testing::TestParamInfo<MissingCase>& param) { return param.param.what; });

TEST_F(HelpFiles, TheMenuOfAHomeWithoutHelpFilesSaysSoInsteadOfABlankWindow) {
    TDMain window;
    auto* help = window.findChild<TDHelp*>(QStringLiteral("DHelp"));
    ASSERT_NE(help, nullptr);
    bool shown = false;
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, help, [&] {
        shown = true;
        help->close();
    });
    closer.start(0);
    window.findChild<QAction*>(QStringLiteral("Contents1"))->trigger();
    closer.stop();
    EXPECT_FALSE(shown);
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told().first().contains(QStringLiteral("help.htm")));
    EXPECT_TRUE(told().first().contains(home.path()));
}

// Reaching the assertions shows that no FIFO was waited on; the bait's text would show
// had one been read.
TEST_F(HelpFiles, FifosInPlaceOfTheHelpFilesCountAsMissing) {
    const test::FifoBait topics(home.file(QStringLiteral("help.dat")), "Bait topic\n");
    const test::FifoBait html(home.file(QStringLiteral("help.htm")), "<p>Bait text</p>");
    ASSERT_TRUE(topics.made() && html.made());
    TDHelp help;
    EXPECT_TRUE(help.Topics().isEmpty());
    EXPECT_FALSE(OpenShows(help));
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told().first().contains(QStringLiteral("help.dat")));
    EXPECT_TRUE(told().first().contains(QStringLiteral("help.htm")));
}

TEST_F(HelpFiles, AFifoInPlaceOfTheDocumentIsNeverShown) {
    home.write(QStringLiteral("help.dat"), "Overview\n");
    const test::FifoBait html(home.file(QStringLiteral("help.htm")), "<p>Bait text</p>");
    ASSERT_TRUE(html.made());
    TDHelp help;
    help.show(); // the browser is pointed at the document
    const auto* browser = help.findChild<QTextBrowser*>(QStringLiteral("CtrlWeb"));
    EXPECT_FALSE(browser->toPlainText().contains(QStringLiteral("Bait")));
    EXPECT_EQ(help.Anchor(), QStringLiteral("Overview"));
    help.hide();
}

} // namespace
