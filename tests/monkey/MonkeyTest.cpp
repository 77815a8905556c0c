// Seeded random user actions on the main window: keys, clicks on every command and
// button, clicks and drags in the panes, folder changes among folders of good and hostile
// files, resizes, zoom changes and closes that the user cancels. Every question is
// answered at random through the prompt seam and every dialog a command opens is
// dismissed, so nothing waits for a user. Under the sanitizers: no crash, no leak (checked
// at exit), and memory at the end within 20 % of memory after the first 1,000 actions
// (after half of them in a run shorter than 2,000), both read with the empty folder shown
// and the workers idle.
//
// VISTORN_MONKEY_SEED replays a run (the seed is printed); VISTORN_MONKEY_ACTIONS sets how
// many actions (scripts/monkey runs 10,000).
#include "MainWindowStart.h"
#include "MonkeyFolder.h"
#include "TempFolder.h"
#include "image/KvImageEn.h"
#include "platform/BackgroundWork.h"
#include "platform/Prompter.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageCache.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/FolderTree.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPixmapCache>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <malloc.h>
#include <random>
#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_purge_allocator();
#endif

using namespace vistorn;

// A small quarantine: freed memory the sanitizer holds back would otherwise count as growth.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

namespace {

// Commands that reach outside the program (a web page, the user's Trash) or end it; closing
// is an action of its own, one the user then cancels.
const QStringList notClicked = {QStringLiteral("Exit1"), QStringLiteral("MUpdates1"),
                                QStringLiteral("MUpdates2"), QStringLiteral("MDeleteToTrash")};

const Qt::Key keys[] = {Qt::Key_Left,  Qt::Key_Right,  Qt::Key_Up,     Qt::Key_Down,
                        Qt::Key_Home,  Qt::Key_End,    Qt::Key_PageUp, Qt::Key_PageDown,
                        Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Plus,
                        Qt::Key_Minus, Qt::Key_F5,     Qt::Key_F6,     Qt::Key_Delete,
                        Qt::Key_F2,    Qt::Key_Tab,    Qt::Key_A,      Qt::Key_Z};

// Names a rename may be given: ordinary, clashing, empty and hostile ones.
const QStringList newNames = {QStringLiteral("renamed.jpg"),
                              QStringLiteral("photo.jpg"),
                              QString(),
                              QStringLiteral("a/b.png"),
                              QStringLiteral(".."),
                              QString(300, QLatin1Char('x')) + QStringLiteral(".png"),
                              QStringLiteral("new name.gif")};

int fromEnvironment(const char* name, int fallback) {
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

// Bytes the program holds on its heap, where the sanitizer can tell; -1 elsewhere.
long heapKiB() {
#if defined(__SANITIZE_ADDRESS__)
    return long(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    return -1;
#endif
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Resident memory once the allocator has handed back what it holds free: what the
// program keeps, not the high-water mark of the busiest action so far.
long retainedKiB() {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_purge_allocator();
#else
    malloc_trim(0);
#endif
    return residentKiB();
}

class Monkey {
public:
    Monkey(TDMain& shown, std::mt19937& generator, QStringList places)
        : window(shown), random(generator), folders(std::move(places)), firstSize(shown.size()) {
        for (QAction* action : window.findChildren<QAction*>())
            if (!action->objectName().isEmpty() && !action->isSeparator() &&
                !notClicked.contains(action->objectName()))
                commands << action;
        for (QToolButton* button : window.findChildren<QToolButton*>())
            if (!button->objectName().isEmpty())
                buttons << button;
        // Dialogs and menus that a command opens run their own loop; this ends them.
        QObject::connect(&dismisser, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
        });
        dismisser.start(5);
        answerAtRandom();
    }
    ~Monkey() { platform::Prompter::setAnswerer({}); }
    Monkey(const Monkey&) = delete;
    Monkey& operator=(const Monkey&) = delete;

    int CommandCount() const { return int(commands.size() + buttons.size()); }

    // Brings the window to the same state for each memory reading: no dialog, the empty
    // folder shown, its workers done and what they freed gone, its first size (the window's
    // backing store grows with it) and Qt's bounded pixmap cache empty.
    void Settle(const QString& emptyFolder) {
        QTest::qWait(20); // lets the dismisser end what a command left open
        discardEdits();
        window.findChild<widgets::FolderTree*>(QStringLiteral("CtrlDir"))->selectPath(emptyFolder);
        QTRY_VERIFY_WITH_TIMEOUT(window.CurrentFolder() == emptyFolder, 10000);
        if (KvImageCache* cache = window.Group() ? window.Group()->Cache() : nullptr)
            cache->WaitForWorkers();
        // A decode of the image left behind may still run; its result is dropped on arrival.
        platform::BackgroundWork::instance().pool()->waitForDone();
        QCoreApplication::processEvents();
        window.resize(firstSize);
        window.repaint();
        QPixmapCache::clear();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        answerAtRandom();
    }

    // The user does not keep an edit: No to "save it?", Discard where it cannot be saved.
    static void discardEdits() {
        platform::Prompter::setAnswerer([](const platform::Prompt& prompt) {
            const bool discard = prompt.buttons.testFlag(QMessageBox::Discard);
            return platform::PromptAnswer{discard ? QMessageBox::Discard : QMessageBox::No, {}};
        });
    }
    QString Last() const { return last; }

    // Every command and button once: the windows a command makes the first time it is
    // used are kept for the run, and must exist before memory is first read.
    void UseEachOnce() {
        for (QAction* action : commands) {
            last = QStringLiteral("command %1").arg(action->objectName());
            action->trigger();
            QCoreApplication::processEvents();
        }
        for (QToolButton* button : buttons) {
            last = QStringLiteral("button %1").arg(button->objectName());
            if (button->isVisible() && button->isEnabled())
                button->click();
            QCoreApplication::processEvents();
        }
    }

    void Act() {
        const std::vector<std::function<void()>> actions = {
            [this] { pressKey(); },    [this] { pressKey(); },       [this] { runCommand(); },
            [this] { runCommand(); },  [this] { clickButton(); },    [this] { clickPane(); },
            [this] { dragInImage(); }, [this] { changeFolder(); },   [this] { resize(); },
            [this] { zoom(); },        [this] { cancelledClose(); }, [this] { moveSplitter(); },
        };
        actions[pick(actions.size())]();
        QCoreApplication::processEvents();
    }

private:
    std::size_t pick(std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    void answerAtRandom() {
        platform::Prompter::setAnswerer([this](const platform::Prompt& prompt) {
            platform::PromptAnswer answer;
            if (prompt.kind == platform::Prompt::Kind::TextInput) {
                const QString name = newNames.at(int(pick(std::size_t(newNames.size()))));
                if (pick(4) != 0)
                    answer.text = name;
                return answer;
            }
            QList<QMessageBox::StandardButton> offered;
            for (int bit = 0; bit < 32; ++bit)
                if (prompt.buttons.testFlag(QMessageBox::StandardButton(1u << bit)))
                    offered << QMessageBox::StandardButton(1u << bit);
            if (!offered.isEmpty())
                answer.button = offered.at(int(pick(std::size_t(offered.size()))));
            return answer;
        });
    }

    void pressKey() {
        const Qt::Key key = keys[pick(std::size(keys))];
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        last = QStringLiteral("key %1").arg(QKeySequence(key).toString());
        QTest::keyClick(target, key);
    }
    void runCommand() {
        QAction* action = commands.at(int(pick(std::size_t(commands.size()))));
        last = QStringLiteral("command %1").arg(action->objectName());
        action->trigger();
    }
    void clickButton() {
        QToolButton* button = buttons.at(int(pick(std::size_t(buttons.size()))));
        last = QStringLiteral("button %1").arg(button->objectName());
        if (button->isVisible() && button->isEnabled())
            button->click();
    }
    QWidget* pane(const char* name) {
        QWidget* widget = window.findChild<QWidget*>(QString::fromLatin1(name));
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            return area->viewport();
        return widget;
    }
    QPoint somewhere(QWidget* widget) {
        return {between(0, qMax(0, widget->width() - 1)),
                between(0, qMax(0, widget->height() - 1))};
    }
    void clickPane() {
        static const char* const names[] = {"CtrlImage", "CtrlThumbs", "CtrlDir", "CtrlDirLink",
                                            "CtrlDirDropdown"};
        const char* name = names[pick(std::size(names))];
        QWidget* widget = pane(name);
        if (!widget || !widget->isVisible())
            return;
        const Qt::MouseButton button = pick(4) == 0 ? Qt::RightButton : Qt::LeftButton;
        const QPoint at = somewhere(widget);
        last = QStringLiteral("click %1 at %2,%3").arg(QLatin1String(name)).arg(at.x()).arg(at.y());
        if (pick(5) == 0)
            QTest::mouseDClick(widget, button, {}, at);
        else
            QTest::mouseClick(widget, button, {}, at);
    }
    void dragInImage() {
        QWidget* widget = pane("CtrlImage");
        if (!widget || !widget->isVisible())
            return;
        const QPoint from = somewhere(widget), to = somewhere(widget);
        last = QStringLiteral("drag in the image");
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        QTest::mouseMove(widget, to);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
    }
    void changeFolder() {
        const QString folder = folders.at(int(pick(std::size_t(folders.size()))));
        // Deletes and renames thin a folder out; one that is not shown is filled again.
        if (folder != window.CurrentFolder() && QDir(folder).count() < 8)
            test::MakeMixedFolder(folder);
        last = QStringLiteral("folder %1").arg(folder);
        window.findChild<widgets::FolderTree*>(QStringLiteral("CtrlDir"))->selectPath(folder);
    }
    void resize() {
        const QSize size(between(150, 1600), between(120, 1200));
        last = QStringLiteral("resize to %1x%2").arg(size.width()).arg(size.height());
        window.resize(size);
    }
    void moveSplitter() {
        auto* splitter = window.findChild<QSplitter*>(pick(2) ? QStringLiteral("CtrlSplitMain")
                                                              : QStringLiteral("CtrlSplitNav"));
        last = QStringLiteral("splitter");
        if (splitter)
            splitter->setSizes({between(0, 800), between(0, 800)});
    }
    void zoom() {
        auto* box = window.findChild<QComboBox*>(QStringLiteral("DZoom"));
        if (!box || box->count() == 0)
            return;
        last = QStringLiteral("zoom");
        box->setCurrentIndex(int(pick(std::size_t(box->count()))));
    }
    // An edit, then a close that the user cancels when asked to save it. Only an edit that
    // changes the pixels of a file still there is asked about: four quarter turns are no
    // edit, and the edit of a file deleted meanwhile is dropped.
    void cancelledClose() {
        last = QStringLiteral("cancelled close");
        if (!window.Group() || !QFileInfo::exists(window.Group()->CurrentFile))
            return;
        // A window a command left open (the full-screen show) holds the close back unasked
        // until it is dismissed.
        if (QApplication::activeModalWidget())
            return;
        window.findChild<QAction*>(QStringLiteral("MBrightenImage"))->trigger();
        if (!window.Viewer()->Modified() || window.Viewer()->ContentKept())
            return; // nothing shown to edit: this close would not be cancelled
        bool asked = false;
        platform::Prompter::setAnswerer([&asked](const platform::Prompt&) {
            asked = true;
            return platform::PromptAnswer{QMessageBox::Cancel, {}};
        });
        window.close();
        answerAtRandom();
        EXPECT_TRUE(asked);
        EXPECT_TRUE(window.isVisible());
        EXPECT_NE(window.Group(), nullptr);
    }

    TDMain& window;
    std::mt19937& random;
    QStringList folders;
    QSize firstSize;
    QList<QAction*> commands;
    QList<QToolButton*> buttons;
    QTimer dismisser;
    QString last;
};

TEST(MonkeyTest, RandomUserActionsNeitherCrashNorLeakNorGrowMemory) {
    const QByteArray seedText = qgetenv("VISTORN_MONKEY_SEED");
    const unsigned seed = seedText.isEmpty() ? std::random_device{}() : seedText.toUInt();
    const int count = fromEnvironment("VISTORN_MONKEY_ACTIONS", 1000);
    const int baselineAt = qMin(1000, count / 2);
    std::printf("monkey: seed %u, %d actions (VISTORN_MONKEY_SEED=%u replays it)\n", seed, count,
                seed);
    std::fflush(stdout);
    std::mt19937 random(seed);

    test::TempFolder home, pictures;
    SetAppDir(home.path());
    QStringList folders;
    for (const char* name : {"mixed", "good", "empty", "mixed/inner"}) {
        const QString folder = pictures.path() + QString::fromLatin1(name) + QLatin1Char('/');
        QDir().mkpath(folder);
        folders << folder;
    }
    test::MakeMixedFolder(folders.at(0));
    test::MakeGoodFolder(folders.at(1));
    test::MakeMixedFolder(folders.at(3));
    home.write("app.inf", "Dir=" + QFile::encodeName(folders.at(0)) + "\r\nDelay=1\r\n");

    // Under the sanitizer its heap count is what the program holds (its resident size
    // also counts shadow memory and the allocator's own pools); elsewhere the resident size.
    const auto held = [] { return heapKiB() >= 0 ? heapKiB() : retainedKiB(); };
    long baseline = 0;
    long end = 0;
    {
        TDMain window;
        test::StartUp(window);
        Monkey monkey(window, random, folders);
        std::printf("monkey: %d commands and buttons\n", monkey.CommandCount());
        monkey.UseEachOnce();
        ASSERT_FALSE(::testing::Test::HasFailure()) << monkey.Last().toStdString();
        for (int i = 1; i <= count; ++i) {
            monkey.Act();
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "action " << i << ": " << monkey.Last().toStdString();
                break;
            }
            if (i % 50 == 0)
                QTest::qWait(10); // the thumbnail workers' results come in
            if (i == baselineAt) {
                monkey.Settle(folders.at(2));
                baseline = held();
            }
            if (i % 1000 == 0) {
                const long kept = retainedKiB();
                std::printf("monkey: %d actions, %ld KiB resident, %ld KiB on the heap\n", i, kept,
                            heapKiB());
                std::fflush(stdout);
            }
        }
        monkey.Settle(folders.at(2));
        end = held();
        // Ends as a user would, and the close goes through.
        Monkey::discardEdits();
        window.close();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 10000);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::printf("monkey: held after %d actions %ld KiB, after %d actions %ld KiB (%+.1f %%); "
                "%ld KiB resident after the close\n",
                baselineAt, baseline, count, end, 100.0 * double(end - baseline) / double(baseline),
                retainedKiB());
    EXPECT_LE(end, baseline + baseline / 5);
}

} // namespace
