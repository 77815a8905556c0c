#pragma once
// A Trash of the test's own: HOME and XDG_DATA_HOME point into a temporary folder on the
// pictures' file system, where Qt puts the Trash of such files ($XDG_DATA_HOME/Trash).
// The environment is put back as it was found.

#include "TempFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace vistorn::test {

class TrashHome {
public:
    TrashHome() {
        QDir().mkpath(home.file(QStringLiteral("share")));
        set("HOME", home.path());
        set("XDG_DATA_HOME", home.file(QStringLiteral("share")));
    }
    ~TrashHome() {
        for (const auto& [name, value] : saved)
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
    }
    TrashHome(const TrashHome&) = delete;
    TrashHome& operator=(const TrashHome&) = delete;

    QString trash() const { return home.file(QStringLiteral("share/Trash/")); }
    // The names in the Trash's "files" and "info" folders.
    QStringList files() const { return entries(QStringLiteral("files")); }
    QStringList infos() const { return entries(QStringLiteral("info")); }
    QByteArray info(const QString& trashedName) const {
        QFile file(trash() + QStringLiteral("info/") + trashedName + QStringLiteral(".trashinfo"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A new account's home: not even the folder the Trash goes in is there yet.
    void removeDataFolder() const { QDir(home.file(QStringLiteral("share"))).removeRecursively(); }
    // A plain file where the Trash folder would be made: nothing can be trashed.
    void block() const { home.write(QStringLiteral("share/Trash"), "not a folder"); }

private:
    void set(const char* name, const QString& value) {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, QFile::encodeName(value));
    }
    QStringList entries(const QString& folder) const {
        return QDir(trash() + folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    TempFolder home;
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

// Makes a folder of its own the working folder for as long as it lives.
class WorkingFolder {
public:
    WorkingFolder() : before(QDir::currentPath()) { QDir::setCurrent(folder.path()); }
    ~WorkingFolder() { QDir::setCurrent(before); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    QStringList entries(const QString& under = {}) const {
        return QDir(folder.path() + under).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    TempFolder folder;

private:
    QString before;
};

} // namespace vistorn::test
