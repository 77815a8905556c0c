/*
 * Tests the answer dialog, the help window and the main window's Contents action by finding their
 * child widgets and actions by object name. The answer tests start the modal Ask loop and act
 * inside it from a zero-delay timer, through AskWith, then check the returned answer, the result
 * code and whether the dialog is still visible. The help tests first point the program folder at a
 * temporary folder in SetUp, then write help.dat (one topic per line) and help.htm (one anchored
 * section per topic) before building a TDHelp. Their checks cover the topic box, the browser's
 * source URL and fragment, and its scroll position.
 */
#include "TempFolder.h"
#include "shell/TDChoice.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace vistorn;

namespace {

// Object names of the answer buttons: the B2x pair serves two-answer questions and the B3x trio
// serves three, as the cases below expect.
const char* const choiceButtons[] = {"B21", "B22", "B31", "B32", "B33"};

// Runs `whileShown` once the modal loop of `dialog` is running, then asks the
// dialog to close as its close box would, in case `whileShown` left it open.
template <typename Body>
QString AskWith(TDChoice& dialog, const QString& answers, Body whileShown) {
    // A zero-delay timer fires only once an event loop runs, which here is the one Ask runs while
    // modal, so whileShown sees the dialog on screen. The dialog reference stays valid because Ask
    // does not return until that loop ends.
    QTimer::singleShot(0, &dialog, [&dialog, whileShown] {
        whileShown();
        // Closing without a click leaves the answer empty, which the button-set cases rely on to
        // end each Ask.
        if (dialog.isVisible())
            dialog.close();
    });
    // Ask blocks until the dialog closes and returns the chosen answer, or an empty QString when
    // no button was clicked.
    return dialog.Ask(QStringLiteral("Title"), QStringLiteral("Which one?"), answers);
}

// "name=caption" for every visible answer button, in button order.
QStringList VisibleButtons(const TDChoice& dialog) {
    QStringList shown;
    for (const char* name : choiceButtons) {
        // Every name in choiceButtons is expected to exist on TDChoice, because the pointer is
        // used without a null check.
        auto* button = dialog.findChild<QPushButton*>(QString::fromLatin1(name));
        // isVisible is true only while the dialog itself is shown, so this helper gives a
        // meaningful list only when called inside the modal loop.
        if (button->isVisible())
            shown << QString::fromLatin1(name) + QLatin1Char('=') + button->text();
    }
    // Hidden buttons are left out, so an answer string that yields no buttons gives an empty list.
    return shown;
}

QPushButton* Button(const TDChoice& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// One answer string, split at '|', and the name=caption pairs expected to be visible for it.
struct ButtonSetCase {
    const char* answers;
    QStringList shown;
};

class ChoiceButtonSet : public ::testing::TestWithParam<ButtonSetCase> {};

TEST_P(ChoiceButtonSet, ShowsTheButtonsOfTheAnswerCountWithTheAnswersAsCaptions) {
    TDChoice dialog;
    QStringList shown;
    QString title;
    QString question;
    // The values are copied out while the dialog is shown and compared only after Ask has
    // returned.
    const QString answer = AskWith(dialog, QString::fromUtf8(GetParam().answers), [&] {
        shown = VisibleButtons(dialog);
        title = dialog.windowTitle();
        question = dialog.findChild<QLabel*>(QStringLiteral("LCaption"))->text();
    });
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_EQ(title, QStringLiteral("Title"));
    EXPECT_EQ(question, QStringLiteral("Which one?"));
    EXPECT_EQ(answer, QString()); // closed without a button
}

// A trailing '|' adds an empty piece that is ignored, so two buttons still show. A caption's '&'
// is doubled so it shows literally rather than marking a mnemonic, while ChoiceClick shows that
// the returned answer keeps the single '&'. One answer, four answers and an empty string show no
// buttons.
INSTANTIATE_TEST_SUITE_P(
    Answers, ChoiceButtonSet,
    ::testing::Values(ButtonSetCase{"Image|Navigator", {"B21=Image", "B22=Navigator"}},
                      ButtonSetCase{"Check Updates|No Thanks|",
                                    {"B21=Check Updates", "B22=No Thanks"}},
                      ButtonSetCase{"Yes|No|Cancel", {"B31=Yes", "B32=No", "B33=Cancel"}},
                      ButtonSetCase{"Save & Close|Stay", {"B21=Save && Close", "B22=Stay"}},
                      ButtonSetCase{"Only", {}}, ButtonSetCase{"a|b|c|d", {}},
                      ButtonSetCase{"", {}}));

struct ClickCase {
    const char* answers;
    const char* button;
    const char* answer;
};

class ChoiceClick : public ::testing::TestWithParam<ClickCase> {};

// A click ends the modal loop with Accepted, hides the dialog and returns that button's answer
// unaltered.
TEST_P(ChoiceClick, ReturnsTheAnswerOfTheClickedButton) {
    TDChoice dialog;
    const QString answer = AskWith(dialog, QString::fromUtf8(GetParam().answers),
                                   [&] { Button(dialog, GetParam().button)->click(); });
    EXPECT_EQ(answer, QString::fromUtf8(GetParam().answer));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ChoiceClick,
                         ::testing::Values(ClickCase{"Image|Navigator", "B21", "Image"},
                                           ClickCase{"Image|Navigator", "B22", "Navigator"},
                                           ClickCase{"Yes|No|Cancel", "B31", "Yes"},
                                           ClickCase{"Yes|No|Cancel", "B32", "No"},
                                           ClickCase{"Yes|No|Cancel", "B33", "Cancel"},
                                           ClickCase{"Save & Close|Stay", "B21", "Save & Close"}));

// The first Ask returns Navigator, but the second only closes, and both its answer and Chosen come
// back empty, so Ask drops the earlier choice. Only the B3x buttons show, so the B2x pair used
// before is hidden again.
TEST(ChoiceDialog, ReusedForASecondQuestionShowsOnlyItsButtonsAndForgetsTheFirstAnswer) {
    TDChoice dialog;
    ASSERT_EQ(
        AskWith(dialog, QStringLiteral("Image|Navigator"), [&] { Button(dialog, "B22")->click(); }),
        QStringLiteral("Navigator"));

    QStringList shown;
    const QString answer =
        AskWith(dialog, QStringLiteral("One|Two|Three"), [&] { shown = VisibleButtons(dialog); });
    EXPECT_EQ(shown, (QStringList{"B31=One", "B32=Two", "B33=Three"}));
    EXPECT_EQ(answer, QString());
    EXPECT_EQ(dialog.Chosen(), QString());
}

// An Escape key press sent to the dialog goes through QDialog's reject path, so the result is
// Rejected and no answer is set.
TEST(ChoiceDialog, KeyboardEscapeAlsoLeavesTheAnswerEmpty) {
    TDChoice dialog;
    const QString answer = AskWith(dialog, QStringLiteral("Image|Navigator"), [&] {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
    });
    EXPECT_EQ(answer, QString());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// The help window over a temporary program folder.
class HelpWindow : public ::testing::Test {
protected:
    // Runs before each test body, so every TDHelp built in a test looks for help.dat and help.htm
    // in this folder.
    void SetUp() override { SetAppDir(home.path()); }

    // help.dat gets the topic bytes exactly as given, and the tests mix \r\n and \n line ends.
    // help.htm gets one h2 anchor per name, each followed by 80 paragraphs, so every section
    // starts at its own scroll position.
    void writeHelp(const QByteArray& topics, const QStringList& anchors) {
        home.write(QStringLiteral("help.dat"), topics);
        // Long sections, so that each anchor lies at its own scroll position.
        QByteArray html = "<html><body>";
        for (const QString& anchor : anchors) {
            html += "<h2><a name=\"" + anchor.toUtf8() + "\">" + anchor.toUtf8() + "</a></h2>";
            for (int i = 0; i < 80; ++i)
                html += "<p>Line " + QByteArray::number(i) + "</p>";
        }
        home.write(QStringLiteral("help.htm"), html + "</body></html>");
    }
    static QComboBox* TopicBox(const TDHelp& help) {
        return help.findChild<QComboBox*>(QStringLiteral("DTopic"));
    }
    static QTextBrowser* Browser(const TDHelp& help) {
        return help.findChild<QTextBrowser*>(QStringLiteral("CtrlWeb"));
    }
    static QStringList Items(const QComboBox* box) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        return items;
    }

    // The program folder for one test.
    test::TempFolder home;
};

// The \r\n endings are stripped from the topic names. Topics() is filled before the window is
// shown, while the box is filled on show, and the browser loads the whole of help.htm with its
// fragment set to the first topic's anchor.
TEST_F(HelpWindow, ListsTheTopicsOfHelpDatAndOpensAtTheFirstInTheBrowser) {
    writeHelp("Overview\r\nThe Toolbar\r\nApplication Settings\r\n",
              {"Overview", "The_Toolbar", "Application_Settings"});
    TDHelp help;
    const QStringList topics{"Overview", "The Toolbar", "Application Settings"};
    EXPECT_EQ(help.Topics(), topics);

    help.show();
    EXPECT_EQ(Items(TopicBox(help)), topics);
    EXPECT_EQ(TopicBox(help)->currentText(), QStringLiteral("Overview"));
    EXPECT_EQ(help.Topic(), QStringLiteral("Overview"));
    const QUrl source = Browser(help)->source();
    EXPECT_EQ(source.toLocalFile(), home.file(QStringLiteral("help.htm")));
    EXPECT_EQ(source.fragment(), QStringLiteral("Overview"));
    EXPECT_TRUE(Browser(help)->toPlainText().contains(QStringLiteral("Application_Settings")));
}

struct TopicCase {
    const char* set;
    const char* shown;
    const char* anchor;
};

class HelpTopic : public HelpWindow, public ::testing::WithParamInterface<TopicCase> {};

// SetTopic is called before show. Matching ignores case, so 'the TOOLBAR' picks 'The Toolbar'. The
// anchor is the topic with each space turned into '_', so two spaces become two underscores. An
// empty or unknown topic falls back to the first one.
TEST_P(HelpTopic, OpensAtTheMatchingTopicsAnchorOrElseAtTheFirst) {
    writeHelp("Overview\nThe Toolbar\nSaving and Converting Images\nA  topic with spaces\n",
              {"Overview", "The_Toolbar", "Saving_and_Converting_Images", "A__topic_with_spaces"});
    TDHelp help;
    help.SetTopic(QString::fromUtf8(GetParam().set));
    help.show();
    EXPECT_EQ(TopicBox(help)->currentText(), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(help.Topic(), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(help.Anchor(), QString::fromUtf8(GetParam().anchor));
    EXPECT_EQ(Browser(help)->source().fragment(), QString::fromUtf8(GetParam().anchor));
}

INSTANTIATE_TEST_SUITE_P(Topics, HelpTopic,
                         ::testing::Values(TopicCase{"", "Overview", "Overview"},
                                           TopicCase{"Saving and Converting Images",
                                                     "Saving and Converting Images",
                                                     "Saving_and_Converting_Images"},
                                           TopicCase{"the TOOLBAR", "The Toolbar", "The_Toolbar"},
                                           TopicCase{"A  topic with spaces", "A  topic with spaces",
                                                     "A__topic_with_spaces"},
                                           TopicCase{"No such topic", "Overview", "Overview"}));

// Third is picked before Second, so the rising values show both a jump down and a jump back up to
// an earlier section.
TEST_F(HelpWindow, ScrollsTheDocumentToTheChosenSection) {
    writeHelp("First\nSecond\nThird\n", {"First", "Second", "Third"});
    TDHelp help;
    help.show();
    const QScrollBar* scroll = Browser(help)->verticalScrollBar();
    const int first = scroll->value();
    TopicBox(help)->setCurrentIndex(2);
    const int third = scroll->value();
    TopicBox(help)->setCurrentIndex(1);
    const int second = scroll->value();
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

// Picking in the box records the topic, and a later show opens at that topic instead of at the
// first.
TEST_F(HelpWindow, KeepsTheTopicPickedByTheUserBetweenShowings) {
    writeHelp("Overview\nThe Toolbar\nApplication Settings\n",
              {"Overview", "The_Toolbar", "Application_Settings"});
    TDHelp help;
    help.show();
    TopicBox(help)->setCurrentIndex(2); // as the user picks it
    EXPECT_EQ(Browser(help)->source().fragment(), QStringLiteral("Application_Settings"));
    help.hide();

    help.show();
    // Showing again refills the box: three topics must give three items, not six.
    EXPECT_EQ(Items(TopicBox(help)).size(), 3); // filled afresh, not twice
    EXPECT_EQ(TopicBox(help)->currentText(), QStringLiteral("Application Settings"));
    EXPECT_EQ(help.Anchor(), QStringLiteral("Application_Settings"));
    EXPECT_EQ(Browser(help)->source().fragment(), QStringLiteral("Application_Settings"));
}

// help.htm exists, but without help.dat the box stays empty with index -1 and the browser loads
// nothing. Topic still returns what SetTopic stored.
TEST_F(HelpWindow, WithoutHelpDatListsNothingAndShowsNothing) {
    home.write(QStringLiteral("help.htm"), "<html><body><a name=\"Overview\">x</a></body></html>");
    TDHelp help;
    help.SetTopic(QStringLiteral("Overview"));
    EXPECT_TRUE(help.Topics().isEmpty());
    help.show();
    EXPECT_EQ(TopicBox(help)->count(), 0);
    EXPECT_EQ(TopicBox(help)->currentIndex(), -1);
    EXPECT_TRUE(Browser(help)->source().isEmpty());
    EXPECT_TRUE(Browser(help)->toPlainText().isEmpty());
    EXPECT_EQ(help.Topic(), QStringLiteral("Overview"));
}

// Even without a document, picking a topic still updates Topic and Anchor.
TEST_F(HelpWindow, WithoutHelpHtmStillFollowsTheTopics) {
    home.write(QStringLiteral("help.dat"), "Overview\nThe Toolbar\n");
    TDHelp help;
    help.show();
    TopicBox(help)->setCurrentIndex(1);
    EXPECT_EQ(help.Topic(), QStringLiteral("The Toolbar"));
    EXPECT_EQ(help.Anchor(), QStringLiteral("The_Toolbar"));
}

// Anchor names of every fragment of the browser's document.
QStringList AnchorNames(const QTextBrowser* browser) {
    QStringList names;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names << it.fragment().charFormat().anchorNames();
    return names;
}

// Reads a file from the source tree's data folder. A failed open is recorded as a test failure and
// yields empty bytes.
QByteArray Shipped(const char* name) {
    QFile file(QStringLiteral(VISTORN_SOURCE_DIR "/data/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Each shipped topic, with its spaces turned into '_', must be an anchor that the browser actually
// parsed from the shipped help.htm.
TEST_F(HelpWindow, EveryShippedTopicHasItsAnchorInTheShippedDocument) {
    home.write(QStringLiteral("help.dat"), Shipped("help.dat"));
    home.write(QStringLiteral("help.htm"), Shipped("help.htm"));
    TDHelp help;
    ASSERT_EQ(help.Topics(), (QStringList{"Overview", "The Toolbar", "Full Screen",
                                          "Saving and Converting Images", "Application Settings"}));
    help.show();
    const QStringList anchors = AnchorNames(Browser(help));
    for (const QString& topic : help.Topics()) {
        QString anchor = topic;
        anchor.replace(QLatin1Char(' '), QLatin1Char('_'));
        EXPECT_TRUE(anchors.contains(anchor)) << anchor.toStdString();
    }
}

// Contents1 opens the help as a modal window. The timer fires inside that modal loop, records
// whether the help is the active modal widget and which anchor it shows, then closes it so that
// trigger returns.
TEST_F(HelpWindow, MainWindowContentsOpensTheHelpModallyAtTheTopicShownLast) {
    home.write(QStringLiteral("help.dat"), Shipped("help.dat"));
    home.write(QStringLiteral("help.htm"), Shipped("help.htm"));
    TDMain window;
    QAction* contents = window.findChild<QAction*>(QStringLiteral("Contents1"));
    ASSERT_TRUE(contents->isEnabled());
    auto* help = window.findChild<TDHelp*>(QStringLiteral("DHelp"));
    ASSERT_NE(help, nullptr);

    // Opens the help from the menu and reports the anchor it showed while modal.
    auto openContents = [&] {
        QString anchor;
        bool modal = false;
        // The references captured here stay valid only because trigger does not return until the
        // help window closes.
        QTimer::singleShot(0, help, [&] {
            modal = QApplication::activeModalWidget() == help;
            anchor = help->findChild<QTextBrowser*>(QStringLiteral("CtrlWeb"))->source().fragment();
            help->close();
        });
        contents->trigger();
        EXPECT_TRUE(modal);
        return anchor;
    };
    EXPECT_EQ(openContents(), QStringLiteral("Overview"));
    // A topic set from outside between openings is honoured, and the third opening shows that it
    // is kept.
    help->SetTopic(QStringLiteral("Saving and Converting Images")); // as Save Image As does
    EXPECT_EQ(openContents(), QStringLiteral("Saving_and_Converting_Images"));
    EXPECT_EQ(openContents(), QStringLiteral("Saving_and_Converting_Images"));
}

} // namespace
