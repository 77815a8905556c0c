#pragma once
// The program's command line: `vistorn [--home DIR] [--] [FOLDER | IMAGE ...]`.
// Paths are kept as the bytes the caller passed, so a name that is not valid UTF-8
// still names its file when the program looks for it.

#include <QByteArray>
#include <QList>
#include <QString>

namespace vistorn {

struct CommandLine {
    QString home;            // --home DIR, empty when not given
    QList<QByteArray> paths; // as given, byte for byte
    bool help = false;
    bool version = false;
    QString error; // an unknown option or a missing value; the program stops with it
};

// Reads the arguments that follow the program's name. "--" ends the options, so a
// path after it may start with a dash; "-" alone is a path.
CommandLine ParseCommandLine(const QList<QByteArray>& arguments);

QString UsageText();

// What the command line asks the window to show at start.
struct StartRequest {
    QString path;    // the folder or image to open; empty for the stored folder
    QString missing; // a path that was given but does not exist, for a warning
};

// The first given path that exists is opened (a file manager passes the file that was
// chosen first); the first missing path before it, if any, is reported.
StartRequest ChooseStartPath(const QList<QByteArray>& paths);

// A path argument in the form the rest of the program names files.
QString PathFromArgument(const QByteArray& argument);

// Whether the argument names an existing file or folder, looked up with its own bytes.
bool ArgumentExists(const QByteArray& argument);

} // namespace vistorn
