// Program entry: command line, the program's folder, and the main window.

#include "shell/AppHome.h"
#include "shell/TDMain.h"
#include "shell/TerminationSignals.h"
#include "shell/VistornApplication.h"
#include "text/TextHelpers.h"
#include "widgets/Prompter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>

using namespace vistorn;

namespace {

struct Options {
    QString home;
    QString path;
};

// --help and --version answer without a display, before the window system is opened.
bool onlyAsksForInformation(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--help" || argument == "-h" || argument == "--version" || argument == "-v")
            return true;
    }
    return false;
}

void describeApplication(QCoreApplication& app) {
    app.setApplicationName(QStringLiteral("Vistorn"));
    app.setApplicationVersion(QStringLiteral(VISTORN_VERSION));
}

Options parseCommandLine(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Vistorn, a fast image viewer: browse folders of pictures, view, edit and "
                       "convert them."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(
        QStringLiteral("home"),
        QStringLiteral("Keep settings, help files and the thumbnail cache in <dir>."),
        QStringLiteral("dir"));
    parser.addOption(homeOption);
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("A folder to open, or an image to show."),
                                 QStringLiteral("[FOLDER | IMAGE]"));
    parser.process(app);
    const QStringList positional = parser.positionalArguments();
    return {parser.value(homeOption), positional.isEmpty() ? QString() : positional.first()};
}

} // namespace

int main(int argc, char* argv[]) {
    if (onlyAsksForInformation(argc, argv)) {
        QCoreApplication info(argc, argv);
        describeApplication(info);
        parseCommandLine(info); // prints and exits
        return 0;
    }
    // The window icon lives in the app library's resources, which the linker would
    // otherwise leave out of the program.
    Q_INIT_RESOURCE(shell);
    VistornApplication app(argc, argv);
    const Options options = parseCommandLine(app);

    const AppHome home = ChooseAppHome(
        options.home, qEnvironmentVariable("VISTORN_HOME"), QCoreApplication::applicationDirPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    SetAppDir(home.folder);
    SeedAppHome(home.folder, ShippedDataFolder(QCoreApplication::applicationDirPath()),
                home.seedAll);

    TDMain window;
    QString missingPath;
    if (!options.path.isEmpty()) {
        if (QFileInfo::exists(options.path))
            window.SetStartPath(options.path);
        else
            missingPath = options.path;
    }
    window.show();
    const TerminationSignals terminationSignals([&window](int) { window.EndSession(); });
    if (!missingPath.isEmpty()) {
        const QString message =
            QStringLiteral("\"%1\" does not exist. Vistorn opens as usual.").arg(missingPath);
        std::fprintf(stderr, "vistorn: %s\n", qPrintable(message));
        QTimer::singleShot(0, &window, [&window, message] {
            widgets::Prompter::tell(&window, widgets::Prompt::Kind::Warning,
                                    QStringLiteral("Vistorn"), message);
        });
    }
    return app.exec();
}
