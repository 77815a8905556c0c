// Arbitrary bytes as app.inf: read, every number the main window uses placed on a screen,
// the run counters updated and the file written back, which must read to the same lines.
#include "FuzzTextSupport.h"
#include "settings/KvApplication.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

using namespace vistorn;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzing::startHome(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString fileName = AppDir() + QStringLiteral("app.inf");
    fuzzing::writeFile(fileName, data, size);
    KvApplication settings(nullptr);
    static const char* const keys[] = {"WindowLeft", "WindowTop", "WindowWidth", "WindowHeight",
                                       "NavWidth",   "Delay",     "ThumbWidth",  "ThumbHeight",
                                       "CacheSize",  "Quality",   "LastRun",     "Runs"};
    for (const char* key : keys) {
        const QString name = QString::fromLatin1(key);
        (void)settings.GetValue(name);
        (void)settings.GetInt(name);
    }
    // Whatever the file holds, the window lands on a screen at no less than its least size.
    const QSize least(300, 200);
    const QRect placed = PlaceOnScreen(settings.GetInt(QStringLiteral("WindowLeft")),
                                       settings.GetInt(QStringLiteral("WindowTop")),
                                       settings.GetInt(QStringLiteral("WindowWidth")),
                                       settings.GetInt(QStringLiteral("WindowHeight")), least);
    if (placed.width() < least.width() || placed.height() < least.height() ||
        !QGuiApplication::primaryScreen()->virtualGeometry().intersects(placed))
        __builtin_trap();

    (void)settings.UpdateDue(30, 10, QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC));
    settings.SetValue(QStringLiteral("Delay"), QStringLiteral("5"));
    if (!settings.Save())
        __builtin_trap();
    // Lines are kept byte for byte: what was written reads back to the same file.
    const QByteArray written = fuzzing::readFile(fileName);
    KvApplication again(nullptr);
    if (!again.Save() || fuzzing::readFile(fileName) != written)
        __builtin_trap();
    return 0;
}
