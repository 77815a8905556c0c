#pragma once
// Shared by the fuzz targets of the program's own text files: one offscreen application
// for the whole run and a private program folder in which each input becomes the file
// under test.

#include "text/TextHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace vistorn::fuzzing {

// Starts the application and makes a fresh folder the program's own. It lives in memory
// (/dev/shm) where there is one, since every input is written and synced there.
inline void startHome(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Warnings about odd fonts or sizes are expected; findings are crashes and traps.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            qt_message_output(type, {}, text);
    });
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    static QTemporaryDir home(base + QStringLiteral("/vistorn-fuzz-XXXXXX"));
    SetAppDir(home.path());
}

inline void writeFile(const QString& path, const std::uint8_t* data, std::size_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        __builtin_trap(); // the harness itself cannot work
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace vistorn::fuzzing
