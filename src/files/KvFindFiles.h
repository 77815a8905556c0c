#pragma once
// Walks one folder and reports its files, one at a time, in the order a file
// manager shows them. The callback may let window events run; one of them may
// release this scanner, which then frees itself once the scan has unwound.

#include <QString>
#include <QStringList>
#include <functional>

namespace vistorn {

class KvFindFiles {
public:
    using FoundHandler = std::function<void(const QString& name)>;

    // Scanners free themselves (Release), so they live on the heap only.
    static KvFindFiles* Create(FoundHandler onFound);

    KvFindFiles(const KvFindFiles&) = delete;
    KvFindFiles& operator=(const KvFindFiles&) = delete;

    // Reports every file directly in `folder` whose name matches `mask` and whose
    // attributes pass `letters`. Returns the number found, or 0 when the scan was
    // stopped; a released scanner is gone when this returns.
    int Scan(const QString& folder, const QString& letters, const QString& mask);

    // Frees the scanner now when idle, or as soon as the running scan unwinds.
    void Release();

    // Stops a running scan after the current entry.
    void Stop() { running = false; }

    const QStringList& Found() const { return found; }
    bool Running() const { return running; }

private:
    explicit KvFindFiles(FoundHandler handler);
    ~KvFindFiles() = default;

    QStringList found;
    FoundHandler onFound;
    bool running = false;
    bool releasePending = false;
};

// File-manager order: case-insensitive, numbers by value ("img2" before "img10").
int CompareNames(const QString& a, const QString& b);
QStringList SortedNames(QStringList names);

// The attribute bits of a folder entry as the scanner sees them.
int AttrOfEntry(const QString& path);

// Whether `name` matches a wildcard mask ("*" and "?", letter case ignored, "*.*" matches all).
bool MatchesMask(const QString& name, const QString& mask);

} // namespace vistorn
