// Colour management: pictures are shown in the monitor's profile, which follows the
// window's screen, unless the Options menu's Color Management switch (stored in app.inf) is
// off for someone who compares the files' own numbers.

#include "image/KvImageEn.h"
#include "platform/DisplayProfile.h"
#include "platform/MonitorProfile.h"
#include "settings/KvApplication.h"
#include "shell/TDMain.h"
#include "widgets/ThumbStrip.h"

#include <QAction>

namespace vistorn {

namespace {

const QString keyColorManagement = QStringLiteral("ColorManagement");

} // namespace

void TDMain::wireColourManagement() {
    const bool managed =
        !application->HasKey(keyColorManagement) || application->GetInt(keyColorManagement) != 0;
    platform::DisplayProfile::setManaged(managed);
    auto* item = findChild<QAction*>(QStringLiteral("MColorManagement"));
    item->setCheckable(true);
    item->setChecked(managed);
    item->setEnabled(true);
    connect(item, &QAction::toggled, this, [this](bool on) {
        application->SetInt(keyColorManagement, on ? 1 : 0);
        platform::DisplayProfile::setManaged(on);
    });
    new platform::MonitorProfileWatcher(this);
    connect(platform::DisplayProfile::notifier(), &platform::DisplayProfile::changed, this,
            &TDMain::showColoursAgain);
}

void TDMain::showColoursAgain() {
    if (viewer)
        viewer->ShowAgain();
    CtrlThumbs->reloadImages();
}

} // namespace vistorn
