// The main window's commands that act on the viewer: moving between images,
// the slide show, mouse modes and zoom, brighten and darken, reload and save.

#include "image/KvImageEn.h"
#include "platform/NativeNames.h"
#include "platform/Prompter.h"
#include "settings/KvApplication.h"
#include "shell/ChangeSaving.h"
#include "shell/TDMain.h"
#include "show/TDShowFull.h"
#include "text/TextHelpers.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/ImageView.h"
#include "widgets/ThumbStrip.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>

namespace vistorn {

namespace {

// Off unless set: Delete deletes for good, as it always did.
const QString keyDeleteToTrash = QStringLiteral("DeleteToTrash");

QToolButton* button(QObject* form, const char* name) {
    return form->findChild<QToolButton*>(QString::fromLatin1(name));
}

QAction* action(QObject* form, const char* name) {
    return form->findChild<QAction*>(QString::fromLatin1(name));
}

// Enables a command and runs `handler` when any of the named buttons or menu items is used.
// Once the close has begun the group is gone and the commands do nothing.
template <typename Handler>
void wire(TDMain* form, std::initializer_list<const char*> names, Handler command) {
    const auto handler = [form, command] {
        if (form->Group())
            platform::Prompter::guard(form, command);
    };
    for (const char* name : names) {
        if (QToolButton* tool = button(form, name)) {
            tool->setEnabled(true);
            QObject::connect(tool, &QToolButton::clicked, form, handler);
        } else if (QAction* item = action(form, name)) {
            item->setEnabled(true);
            QObject::connect(item, &QAction::triggered, form, handler);
        }
    }
}

} // namespace

void TDMain::wireViewerCommands() {
    for (const char* name : {"BRotateRight", "BFlipHoriz", "BFlipVert", "BEqualize"})
        button(this, name)->setEnabled(true);
    for (const char* name : {"MRotateRight", "MFlipHoriz", "MFlipVert", "MCrop", "MEqualize"})
        action(this, name)->setEnabled(true);
    DZoom->setEnabled(true);
    wire(this, {"BPrev", "MPrevSlide"}, [this] { BPrevClick(); });
    wire(this, {"BNext", "MNextSlide"}, [this] { BNextClick(); });
    wire(this, {"BPlay"}, [this] { BPlayClick(); });
    wire(this, {"BFullScreen"}, [this] { BFullScreenClick(); });
    button(this, "BFullScreen")->setShortcut(QKeySequence(Qt::Key_F11));
    wire(this, {"MPlay"}, [this] { MPlayClick(); });
    wire(this, {"BBrighten", "MBrightenImage"}, [this] { BBrightenClick(); });
    wire(this, {"BDarken", "MDarkenImage"}, [this] { BDarkenClick(); });
    wire(this, {"MReloadImage"}, [this] { MReloadImageClick(); });
    wire(this, {"MSaveImage"}, [this] { MSaveImageClick(); });
    wire(this, {"BDelete", "MDelete"}, [this] { BDeleteClick(); });
    // Shift+Delete deletes for good even when Delete moves to the Trash.
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete), this), &QShortcut::activated,
            this, [this] {
                if (group)
                    platform::Prompter::guard(this, [this] { deleteCurrentImage(false); });
            });
    wireDeleteToTrash();
    wire(this, {"MnuRename"}, [this] { MnuRenameClick(); });
    wireModeButtons();
    // Esc stops reading a very large picture at full resolution; it stays shown fitted.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            [this] { viewer->CancelFullResolution(); });
    connect(CtrlImage, &widgets::ImageView::mouseReleased, this,
            [this](Qt::MouseButton pressed, const QPoint&) { CtrlImageMouseUp(pressed); });
    platform::connectGuarded(CtrlSelTimer, &QTimer::timeout, this, this,
                             [this] { CtrlSelTimerTimer(); });
    group->SettleBeforeMove = [this] { return !viewer->Modified() || SettleChanges(true, false); };
    connect(group, &KvImageGroup::ShowStopped, this, &TDMain::showPlaying);
}

// At most one of the three mode buttons is down, and all may be up.
void TDMain::wireModeButtons() {
    // Static: the click handlers read the names long after this function returned.
    static constexpr const char* modes[] = {"BSelHand", "BSelZoom", "BSelRect"};
    for (const char* name : modes) {
        QToolButton* mode = button(this, name);
        mode->setEnabled(true);
        connect(mode, &QToolButton::clicked, this, [this, mode](bool down) {
            if (down)
                for (const char* other : modes)
                    if (button(this, other) != mode)
                        button(this, other)->setChecked(false);
            platform::Prompter::guard(this, [this] { BSelModeChange(); });
        });
    }
}

bool TDMain::SettleChanges(bool ask, bool allowCancel) {
    if (!group)
        return true;
    // A value that is no number is as good as none: the default level, not quality 30.
    const int level =
        StrToInt(application->GetValue(QStringLiteral("ImageSaveQuality"))).value_or(3);
    ChangeSaving saving{viewer, group, savePolicy, level, this};
    return saving.SettleChanges(ask, allowCancel);
}

void TDMain::BPrevClick() {
    if (viewer->Modified() && !SettleChanges(true, true))
        return;
    group->PrevImage();
}

void TDMain::BNextClick() {
    if (viewer->Modified() && !SettleChanges(true, true))
        return;
    group->NextImage();
}

void TDMain::BPlayClick() {
    if (button(this, "BPlay")->isChecked())
        group->StartShow();
    else
        group->StopShow();
    showPlaying();
}

// The play button and menu check always show whether the slide timer runs.
void TDMain::showPlaying() {
    const bool playing = group && group->Playing();
    button(this, "BPlay")->setChecked(playing);
    action(this, "MPlay")->setChecked(playing);
}

// Timed when the main window's show is playing; its own timer goes on behind the window.
void TDMain::BFullScreenClick() {
    if (button(this, "BPlay")->isChecked())
        DShowFull->PlayFrom(group->Files, group->SlideDelay, group->CurrentIndex);
    else
        DShowFull->ShowFrom(group->Files, group->SlideDelay, group->CurrentIndex);
}

void TDMain::MPlayClick() {
    if (action(this, "MPlay")->isChecked())
        group->StartShow();
    else
        group->StopShow();
    showPlaying();
}

void TDMain::BSelModeChange() {
    button(this, "BCrop")->setEnabled(button(this, "BSelRect")->isChecked());
    CtrlImage->clearSelection();
    if (button(this, "BSelHand")->isChecked()) {
        viewer->SetMouseMode(QStringLiteral("Hand"));
    } else if (button(this, "BSelZoom")->isChecked()) {
        showZoomInList();
        viewer->ZoomChanged();
        viewer->SetMouseMode(QStringLiteral("Zoom"));
    } else if (button(this, "BSelRect")->isChecked()) {
        viewer->SetMouseMode(QStringLiteral("Rect"));
    } else {
        viewer->SetMouseMode(QString());
    }
}

void TDMain::showZoomInList() {
    const QSignalBlocker quiet(DZoom); // the text only; nothing is applied
    DZoom->setCurrentText(QString::number(qRound(CtrlImage->zoom())));
}

void TDMain::CtrlImageMouseUp(Qt::MouseButton released) {
    if (released == Qt::LeftButton && button(this, "BSelZoom")->isChecked())
        CtrlSelTimer->start();
}

void TDMain::CtrlSelTimerTimer() {
    CtrlSelTimer->stop();
    showZoomInList();
}

void TDMain::BBrightenClick() {
    viewer->ApplyGamma(1.2);
}

void TDMain::BDarkenClick() {
    viewer->ApplyGamma(0.8);
}

void TDMain::MReloadImageClick() {
    if (group->CurrentFile.isEmpty())
        return;
    viewer->FileName = group->CurrentFile;
    viewer->Reload();
}

void TDMain::MSaveImageClick() {
    SettleChanges(false, false);
}

void TDMain::BDeleteClick() {
    deleteCurrentImage(deleteToTrash);
}

void TDMain::deleteCurrentImage(bool toTrash) {
    if (group->CurrentIndex < 0)
        return;
    // The image asked about, wherever it is listed once answered: the show may have moved
    // on meanwhile, or the window closed.
    const QString file = group->CurrentFile;
    const auto indexAfterQuestion = [this, &file] {
        return group ? int(group->Files.indexOf(file)) : -1;
    };
    const QString title = QStringLiteral("Delete Image");
    if (toTrash) {
        const auto answer = platform::Prompter::ask(
            this, title,
            QStringLiteral("Are you sure you want to move the current image file to the Trash?"),
            QMessageBox::Yes | QMessageBox::No);
        const int index = indexAfterQuestion();
        if (answer == QMessageBox::No || index < 0)
            return;
        QString why;
        if (group->TrashImage(index, &why))
            return;
        platform::Prompter::tell(this, platform::Prompt::Kind::Warning, title,
                                 QStringLiteral("\"%1\" could not be moved to the Trash: %2.")
                                     .arg(platform::shownName(QFileInfo(file).fileName()), why));
    }
    const auto answer = platform::Prompter::ask(
        this, title, QStringLiteral("Are you sure you want to delete the current image file?"),
        QMessageBox::Yes | QMessageBox::No);
    const int index = indexAfterQuestion();
    if (answer == QMessageBox::No || index < 0)
        return;
    group->DeleteImage(index);
}

void TDMain::wireDeleteToTrash() {
    deleteToTrash = application->GetInt(keyDeleteToTrash) != 0;
    QAction* item = action(this, "MDeleteToTrash");
    item->setCheckable(true);
    item->setChecked(deleteToTrash);
    item->setEnabled(true);
    connect(item, &QAction::toggled, this, [this](bool on) {
        application->SetInt(keyDeleteToTrash, on ? 1 : 0);
        deleteToTrash = on;
    });
}

void TDMain::MnuRenameClick() {
    group->RenameImage(QString(), -1, true);
}

} // namespace vistorn
