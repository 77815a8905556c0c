/*
 * Turns raw argument bytes into a CommandLine, checks paths for existence with their own bytes,
 * and picks the path to open at start. ParseCommandLine runs first; ChooseStartPath then works on
 * its paths, converting only the chosen and the missing ones into program names.
 */
#include "shell/CommandLine.h"

#include "platform/NativeNames.h"

#include <QFile>
#include <sys/stat.h>

namespace vistorn {

namespace {
const QByteArray kHomeOption = "--home";
} // namespace

CommandLine ParseCommandLine(const QList<QByteArray>& arguments) {
    CommandLine line;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray& argument = arguments.at(i);
        // Once "--" has been seen, and for "-" or anything not starting with a dash, the argument
        // is a path. For example ["--home","/x","-v","a.jpg"] gives home "/x", version set and
        // paths ["a.jpg"].
        if (optionsEnded || argument == "-" || !argument.startsWith('-')) {
            line.paths << argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            line.help = true;
        } else if (argument == "-v" || argument == "--version") {
            line.version = true;
        } else if (argument == kHomeOption) {
            // "--home" as the last argument has no folder to take; the line returns at once with
            // the error and whatever was parsed before it.
            if (i + 1 >= arguments.size()) {
                line.error = QStringLiteral("--home needs a folder: --home DIR");
                return line;
            }
            line.home = platform::nameFromNative(arguments.at(++i));
        } else if (argument.startsWith(kHomeOption + '=')) {
            line.home = platform::nameFromNative(argument.mid(kHomeOption.size() + 1));
        } else {
            line.error = QStringLiteral("unknown option %1. To open a file whose name starts "
                                        "with a dash, put -- before it: vistorn -- %1")
                             .arg(platform::nameFromNative(argument));
            // Parsing stops at the first unknown option, so later arguments are not read.
            return line;
        }
    }
    return line;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: vistorn [--home DIR] [--] [FOLDER | IMAGE ...]\n"
        "       vistorn --help | --version\n"
        "\n"
        "Vistorn, a fast image viewer: browse folders of pictures, view, edit and convert "
        "them.\n"
        "\n"
        "  FOLDER        open this folder\n"
        "  IMAGE         open the image's folder with the image shown; with several\n"
        "                paths, the first that exists\n"
        "  --home DIR    keep settings, help files and the thumbnail cache in DIR\n"
        "  --            every argument after it is a path, even one starting with -\n"
        "  -h, --help    show this text\n"
        "  -v, --version show the version\n");
}

StartRequest ChooseStartPath(const QList<QByteArray>& paths) {
    StartRequest request;
    // Given ["gone.jpg", "b.png"] with only b.png present, path is b.png and missing is gone.jpg.
    // Only the first missing path is kept. If none exists, path stays empty and missing names the
    // first one.
    for (const QByteArray& path : paths) {
        if (ArgumentExists(path)) {
            request.path = PathFromArgument(path);
            return request;
        }
        if (request.missing.isEmpty())
            request.missing = PathFromArgument(path);
    }
    return request;
}

QString PathFromArgument(const QByteArray& argument) {
    return platform::nameFromNative(argument);
}

bool ArgumentExists(const QByteArray& argument) {
    struct stat status {};
    // An empty argument is never looked up and counts as absent.
    return !argument.isEmpty() && ::stat(argument.constData(), &status) == 0;
}

} // namespace vistorn
