#include "shell/VistornApplication.h"

#include "widgets/Prompter.h"

#include <QIcon>
#include <exception>

namespace vistorn {

VistornApplication::VistornApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vistorn"));
    setApplicationDisplayName(QStringLiteral("Vistorn"));
    setApplicationVersion(QStringLiteral(VISTORN_VERSION));
    setDesktopFileName(QStringLiteral("vistorn"));
    setWindowIcon(QIcon(QStringLiteral(":/vistorn/icon.png")));
}

bool VistornApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        widgets::Prompter::tell(activeWindow(), widgets::Prompt::Kind::Error,
                                applicationDisplayName(), QString::fromUtf8(error.what()));
    }
    return false;
}

} // namespace vistorn
