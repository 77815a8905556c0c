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

} // namespace vistorn
