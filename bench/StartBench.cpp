// The peak resident memory of the real program started on a folder of 24-megapixel camera
// photos, each run with a fresh home and thumbnail cache, until it has gone quiet: on one
// photo alone, on one among four others (a neighbour is decoded ahead), and on 200 photos
// whose thumbnails are all made. Prints figures against the targets; asserts nothing.
//
//   start-bench [--count N]   (N photos in the last folder, 200 by default)

#include "BenchSupport.h"
#include "imaging/Imaging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace vistorn;

namespace {

// Kilobytes of one "Name:" line of /proc/PID/status; -1 when the process is gone.
long statusKb(qint64 pid, const char* name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(name) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// User and system CPU ticks of the process so far; -1 when it is gone.
long cpuTicks(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) // state ... cmajflt
        fields >> skip;
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

struct Start {
    double peakMb = 0;
    double seconds = 0;
};

// Runs the program on `target` until its CPU time has not moved for 1.5 s, then reads its
// peak (VmHWM) and ends it.
Start startOn(const QString& target, const QString& home) {
    QDir(home).removeRecursively();
    QDir().mkpath(home);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(VISTORN_BINARY), {QStringLiteral("--home"), home, target});
    if (!program.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", VISTORN_BINARY);
        std::exit(1);
    }
    const qint64 pid = program.processId();
    long last = -2;
    int quiet = 0;
    while (quiet < 15 && clock.elapsed() < 600000) {
        QThread::msleep(100);
        const long ticks = cpuTicks(pid);
        if (ticks < 0)
            break;
        quiet = ticks == last ? quiet + 1 : 0;
        last = ticks;
    }
    Start start;
    start.seconds = double(clock.elapsed()) / 1000.0 - 1.5;
    start.peakMb = double(statusKb(pid, "VmHWM")) / 1024.0;
    program.terminate();
    if (!program.waitForFinished(10000))
        program.kill();
    return start;
}

void writePhoto(const QString& path, unsigned seed) {
    imaging::Image photo = bench::detailedPicture(6000, 4000, seed);
    imaging::saveImage(photo, path.toStdString());
}

const char* verdict(double mb, double target) {
    return mb <= target ? "met" : "MISSED";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int count = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--count"))
            count = std::max(1, QString::fromLocal8Bit(argv[i + 1]).toInt());
    QTemporaryDir root;
    const QString base = root.path() + QLatin1Char('/');
    for (const char* folder : {"empty", "one", "five", "many"})
        QDir().mkpath(base + QLatin1String(folder));
    std::printf("Making five 24 MP photos in %s ...\n", qPrintable(base));
    for (unsigned i = 0; i < 5; ++i)
        writePhoto(base + QStringLiteral("five/p%1.jpg").arg(i), i + 1);
    QFile::copy(base + "five/p2.jpg", base + "one/photo.jpg");
    // Links, not copies: the program reads each as its own photo, the disk holds five.
    for (int i = 0; i < count; ++i) {
        const QString link = base + QStringLiteral("many/p%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(base + QStringLiteral("five/p%1.jpg").arg(i % 5)).constData(),
                   QFile::encodeName(link).constData()) != 0)
            QFile::copy(base + QStringLiteral("five/p%1.jpg").arg(i % 5), link);
    }
    std::printf("photo: %.1f MB of JPEG, 6000 x 4000 (72 MB decoded as RGB)\n\n",
                double(QFile(base + "one/photo.jpg").size()) / 1e6);

    const QString home = base + QStringLiteral("home");
    const Start rest = startOn(base + "empty", home);
    const Start one = startOn(base + "one", home);
    const Start among = startOn(base + "five/p2.jpg", home);
    const Start many = startOn(base + "many", home);
    std::printf("%-52s %8s %9s\n", "", "peak MB", "quiet at");
    std::printf("%-52s %8.0f %8.1fs\n", "start on an empty folder", rest.peakMb, rest.seconds);
    std::printf("%-52s %8.0f %8.1fs\n", "start on one 24 MP JPEG alone", one.peakMb, one.seconds);
    std::printf("%-52s %8.0f %8.1fs\n", "start on a 24 MP JPEG among four others", among.peakMb,
                among.seconds);
    const std::string manyName =
        "start on " + std::to_string(count) + " cold 24 MP photos, all thumbnails";
    std::printf("%-52s %8.0f %8.1fs\n", manyName.c_str(), many.peakMb, many.seconds);
    std::printf("\npeak opening one 24 MP JPEG (among four others): %.0f MB   target <= 220   %s\n",
                among.peakMb, verdict(among.peakMb, 220));
    std::printf("peak filling %d cold thumbnails: %.0f MB   target <= 220   %s\n", count,
                many.peakMb, verdict(many.peakMb, 220));
    return 0;
}
