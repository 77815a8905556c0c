// File > Print Image: a print preview of the picture on screen, edits included.

#include "image/KvImageEn.h"
#include "platform/MonitorColour.h"
#include "platform/Prompter.h"
#include "shell/PrintImage.h"
#include "shell/TDMain.h"
#include "thumbs/KvImageGroup.h"
#include "widgets/QImageFrom.h"

#include <QAction>
#include <QPrinter>

namespace vistorn {

void TDMain::wirePrint() {
    QAction* item = findChild<QAction*>(QStringLiteral("MPrintImage"));
    item->setEnabled(true);
    platform::connectGuarded(item, &QAction::triggered, this, this, [this] {
        if (group)
            MPrintImageClick();
    });
}

void TDMain::MPrintImageClick() {
    if (group->CurrentFile.isEmpty() || viewer->RefuseWhenTooLarge(QStringLiteral("Vistorn")) ||
        viewer->Picture().empty())
        return; // an empty viewer has nothing to print
    QPrinter printer(QPrinter::HighResolution);
    // The page gets sRGB numbers, whatever the monitor's profile.
    TDPrintImage dialog(&printer, widgets::ToQImage(platform::forSrgb(viewer->Picture())), this);
    dialog.exec();
}

} // namespace vistorn
