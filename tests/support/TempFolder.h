#pragma once
// Test helpers on the real file system.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace vistorn::test {

// A fresh temporary folder; path() ends with "/".
class TempFolder {
public:
    TempFolder();
    QString path() const;
    QString file(const QString& name) const { return path() + name; }
    // Writes `content` to `name` (folders are made as needed) and returns the full path.
    QString write(const QString& name, const QByteArray& content) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir dir;
};

// Runs `body` in a child process that has given up root, so permission bits
// bind it as they bind a user; returns the child's exit code (or -1).
int RunWithoutPrivileges(const std::function<int()>& body);

// Whether this process could be denied access by permission bits.
bool PermissionsBind();

} // namespace vistorn::test
