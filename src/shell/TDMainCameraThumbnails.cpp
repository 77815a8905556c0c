// Thumbnails from the previews cameras store in their JPEGs: much quicker than decoding the
// photo. The Options menu's switch (stored in app.inf) turns it off for someone whose editor
// leaves a stale preview behind; the cache is then filled again from the photos.

#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"

#include <QAction>

namespace vistorn {

namespace {

const QString keyCameraThumbnails = QStringLiteral("CameraThumbnails");

} // namespace

void TDMain::wireCameraThumbnails() {
    const bool use =
        !application->HasKey(keyCameraThumbnails) || application->GetInt(keyCameraThumbnails) != 0;
    group->SetCameraThumbnails(use, false);
    auto* item = findChild<QAction*>(QStringLiteral("MCameraThumbnails"));
    item->setCheckable(true);
    item->setChecked(use);
    item->setEnabled(true);
    connect(item, &QAction::toggled, this, [this](bool on) {
        application->SetInt(keyCameraThumbnails, on ? 1 : 0);
        group->SetCameraThumbnails(on, true);
    });
}

} // namespace vistorn
