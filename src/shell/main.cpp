// Program entry: command line, the program's folder, and the main window.

#include "platform/Prompter.h"
#include "platform/TerminationSignals.h"
#include "shell/AppHome.h"
#include "shell/CommandLine.h"
#include "shell/TDMain.h"
#include "shell/VistornApplication.h"
#include "text/TextHelpers.h"

#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

using namespace vistorn;

namespace {

// The arguments after the program's name, byte for byte.
QList<QByteArray> rawArguments(int argc, char* argv[]) {
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    return arguments;
}

// --help and --version answer without a display, before the window system is opened
// (which would also take its own options, such as -platform, out of the arguments).
bool answeredWithoutWindow(int argc, char* argv[]) {
    for (const QByteArray& argument : rawArguments(argc, argv)) {
        if (argument == "--")
            break;
        if (argument == "--help" || argument == "-h") {
            std::fputs(qPrintable(UsageText()), stdout);
            return true;
        }
        if (argument == "--version" || argument == "-v") {
            std::printf("Vistorn %s\n", VISTORN_VERSION);
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    if (answeredWithoutWindow(argc, argv))
        return 0;
    // The window icon lives in the app library's resources, which the linker would
    // otherwise leave out of the program.
    Q_INIT_RESOURCE(shell);
    VistornApplication app(argc, argv);
    // What the window system left of the arguments, still as bytes.
    const CommandLine line = ParseCommandLine(rawArguments(argc, argv));
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "vistorn: %s\nTry vistorn --help.\n", qPrintable(line.error));
        return 2;
    }

    const AppHome home = ChooseAppHome(
        line.home, qEnvironmentVariable("VISTORN_HOME"), QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    SetAppDir(home.folder);
    SeedAppHome(home.folder, ShippedDataFolder(QCoreApplication::applicationDirPath()),
                home.seedAll);

    TDMain window;
    const StartRequest start = ChooseStartPath(line.paths);
    if (!start.path.isEmpty())
        window.SetStartPath(start.path);
    // In place before the first window shows, so a logout at any moment closes as usual.
    const platform::TerminationSignals terminationSignals([&window](int) { window.EndSession(); });
    window.show();
    if (!start.missing.isEmpty()) {
        const QString message =
            QStringLiteral("\"%1\" does not exist. Vistorn opens as usual.").arg(start.missing);
        std::fprintf(stderr, "vistorn: %s\n", qPrintable(message));
        QTimer::singleShot(0, &window, [&window, message] {
            platform::Prompter::tell(&window, platform::Prompt::Kind::Warning,
                                     QStringLiteral("Vistorn"), message);
        });
    }
    return app.exec();
}
