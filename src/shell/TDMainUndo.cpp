// The Image menu's Undo and Redo: they step through the edits not yet saved, and once there
// is no edit left to undo, Undo puts back the image last moved to the Trash.
#include "image/KvImageEn.h"
#include "platform/Prompter.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"

#include <QAction>

namespace vistorn {

namespace {

QAction* action(QObject* form, const char* name) {
    return form->findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

void TDMain::wireUndo() {
    QAction* undo = action(this, "MUndo");
    QAction* redo = action(this, "MRedo");
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    // Once the close has begun the group is gone and the commands do nothing.
    connect(undo, &QAction::triggered, this, [this] {
        if (group)
            platform::Prompter::guard(this, [this] {
                if (viewer->CanUndo())
                    viewer->Undo();
                else if (group->CanUndoDelete())
                    group->UndoDelete();
            });
    });
    connect(redo, &QAction::triggered, this, [this] {
        if (group)
            platform::Prompter::guard(this, [this] { viewer->Redo(); });
    });
    connect(viewer, &KvImageEn::HistoryChanged, this, &TDMain::showUndo);
    connect(group, &KvImageGroup::UndoDeleteChanged, this, &TDMain::showUndo);
    showUndo();
}

void TDMain::showUndo() {
    const bool edit = viewer->CanUndo();
    const bool deleted = !edit && group && group->CanUndoDelete();
    QAction* undo = action(this, "MUndo");
    undo->setEnabled(edit || deleted);
    undo->setText(deleted ? QStringLiteral("&Undo Delete") : QStringLiteral("&Undo"));
    action(this, "MRedo")->setEnabled(viewer->CanRedo());
}

} // namespace vistorn
