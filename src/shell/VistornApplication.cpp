/*
 * Sets the application's name, version, desktop file name and window icon from the resources as
 * the application object is built.
 */
#include "shell/VistornApplication.h"

#include <QIcon>

namespace vistorn {

VistornApplication::VistornApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vistorn"));
    setApplicationVersion(QStringLiteral(VISTORN_VERSION));
    setDesktopFileName(QStringLiteral("vistorn"));
    setWindowIcon(QIcon(QStringLiteral(":/vistorn/icon.png")));
}

} // namespace vistorn
