#include "shell/TDAbout.h"
#include "shell/TDHelp.h"
#include "shell/TDMain.h"

#include <QAction>

namespace vistorn {

// One help window for the program's life, so the topic shown last is kept; other
// windows find it as the main window's child "DHelp".
void TDMain::wireHelp() {
    auto* help = new TDHelp(this);
    QAction* contents = findChild<QAction*>(QStringLiteral("Contents1"));
    contents->setEnabled(true);
    connect(contents, &QAction::triggered, help, [help] { help->Open(); });
}

// About and the two "Check for updates ..." items, which open the page at once.
void TDMain::wireAbout() {
    auto* about = findChild<TDAbout*>(QStringLiteral("DAbout"));
    QAction* item = findChild<QAction*>(QStringLiteral("About1"));
    item->setEnabled(true);
    connect(item, &QAction::triggered, about, [about] { about->ShowCentred(); });
    for (const char* name : {"MUpdates1", "MUpdates2"}) {
        item = findChild<QAction*>(QString::fromLatin1(name));
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this] { OpenUpdatesPage(this); });
    }
}

} // namespace vistorn
