// Show > Image Information: a panel right of the viewer with the file's, the picture's and
// the camera's facts and a histogram of the picture on screen. It stays open from image to
// image, and app.inf keeps whether it is open (ShowInformation).

#include "image/KvImageEn.h"
#include "settings/KvApplication.h"
#include "shell/InformationPanel.h"
#include "shell/TDMain.h"

#include <QAction>

namespace vistorn {

namespace {

const QString keyShowInformation = QStringLiteral("ShowInformation");

} // namespace

void TDMain::wireInformation() {
    auto* panel = new InformationPanel(CtrlImage, this);
    addDockWidget(Qt::RightDockWidgetArea, panel);
    const bool open = application->GetInt(keyShowInformation) != 0;
    panel->setVisible(open);
    auto* item = findChild<QAction*>(QStringLiteral("MInformation"));
    item->setCheckable(true);
    item->setChecked(open);
    item->setEnabled(true);
    connect(item, &QAction::toggled, this, [this, panel](bool on) {
        application->SetInt(keyShowInformation, on ? 1 : 0);
        panel->setVisible(on);
    });
    // The panel's own close button hides it as the menu item would.
    connect(panel, &InformationPanel::Closed, item, [item] { item->setChecked(false); });
    const auto follow = [this, panel] { panel->Follow(viewer->FileName); };
    connect(viewer, &KvImageEn::LoadNote, panel, follow);
    connect(viewer, &KvImageEn::HistoryChanged, panel, follow);
}

} // namespace vistorn
