/*
 * Fixture files live in a QTemporaryDir made from a vistorn-test-XXXXXX template under the system
 * temp folder, which removes it with the object. A failed write ends the whole program through
 * qFatal, while a failed read yields an empty array. RunWithoutPrivileges forks, and the child
 * gives up root before it runs the body.
 */
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/wait.h>
#include <unistd.h>

namespace vistorn::test {

TempFolder::TempFolder() : dir(QDir::tempPath() + QStringLiteral("/vistorn-test-XXXXXX")) {}

QString TempFolder::path() const {
    return dir.path() + QLatin1Char('/');
}

QString TempFolder::write(const QString& name, const QByteArray& content) const {
    const QString full = file(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile out(full);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qFatal("cannot write the fixture %s", qPrintable(full));
    return full;
}

QByteArray TempFolder::read(const QString& name) const {
    QFile in(file(name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

int RunWithoutPrivileges(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // Exit code 100 marks a failed drop, so the body never runs as root.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PermissionsBind() {
    return geteuid() != 0;
}

} // namespace vistorn::test
