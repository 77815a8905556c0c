// The Show menu's animation commands: pause, and step one frame forward or back. They act on
// the viewer's player and are enabled only while the picture shown is animated.
#include "image/KvImageEn.h"
#include "platform/Prompter.h"
#include "shell/TDMain.h"
#include "show/TDShowFull.h"
#include "widgets/AnimationPlayer.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QStatusBar>

namespace vistorn {

namespace {

// Looks up a QAction by object name among the form's children. The callers here use the result
// without a check, so each name passed must exist.
QAction* action(QObject* form, const char* name) {
    return form->findChild<QAction*>(QString::fromLatin1(name));
}

// The full-screen show covers the main window without hiding it: the viewer's animation
// plays nothing behind it.
class ShowCoversViewer : public QObject {
public:
    // The filter is parented to the show, so it is deleted with it.
    ShowCoversViewer(QWidget* show, KvImageEn* shown) : QObject(show), viewer(shown) {
        show->installEventFilter(this);
    }

protected:
    // Show marks the viewer's animation covered and Hide uncovers it. The base filter's result is
    // returned, so the event still reaches the show.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && viewer)
            viewer->Animation().setCovered(event->type() == QEvent::Show);
        return QObject::eventFilter(watched, event);
    }

private:
    // A QPointer reads as null once the viewer is destroyed, so a later Show or Hide does nothing
    // instead of reaching it.
    QPointer<KvImageEn> viewer;
};

} // namespace

void TDMain::wireAnimationControls() {
    new ShowCoversViewer(DShowFull, viewer);
    QAction* pause = action(this, "MPauseAnimation");
    pause->setCheckable(true);
    // Wraps each player action so it does nothing once group or viewer is null, and otherwise runs
    // through Prompter::guard.
    const auto command = [this](auto work) {
        return [this, work] {
            if (group && viewer)
                platform::Prompter::guard(this, [&] { work(viewer->Animation()); });
        };
    };
    // The checked state is read after the click has toggled it, so checking pauses and unchecking
    // resumes.
    connect(pause, &QAction::triggered, this, command([pause](widgets::AnimationPlayer& player) {
                player.setPaused(pause->isChecked());
            }));
    connect(action(this, "MNextFrame"), &QAction::triggered, this,
            command([](widgets::AnimationPlayer& player) { player.stepForward(); }));
    connect(action(this, "MPrevFrame"), &QAction::triggered, this,
            command([](widgets::AnimationPlayer& player) { player.stepBack(); }));
    LFrameNote = new QLabel(statusBar());
    LFrameNote->setObjectName(QStringLiteral("LFrameNote"));
    statusBar()->addPermanentWidget(LFrameNote);
    // The direct call sets the initial enabled state and frame note; the signal keeps them
    // current.
    connect(viewer, &KvImageEn::AnimationChanged, this, &TDMain::showAnimationState);
    showAnimationState();
}

void TDMain::showAnimationState() {
    const widgets::AnimationPlayer& player = viewer->Animation();
    for (const char* name : {"MPauseAnimation", "MNextFrame", "MPrevFrame"})
        action(this, name)->setEnabled(player.animated());
    QAction* pause = action(this, "MPauseAnimation");
    // Signals are blocked so syncing the check to the player notifies no listeners.
    const QSignalBlocker quiet(pause);
    // A picture that is not animated always shows the item unchecked.
    pause->setChecked(player.animated() && player.paused());
    LFrameNote->setText(viewer->FrameNote());
}

} // namespace vistorn
