#pragma once
// A file of Save Image As in the program's folder, for this run alone.

#include <QString>
#include <QTemporaryFile>

namespace vistorn {

// Made exclusively under a name no other file has ("src.Ab12Cd.png" for the stem "src"),
// so neither a user's own "src.png" nor another running copy of the program is ever
// written over; removed when it goes out of scope, whatever happened in between.
class WorkingFile {
public:
    // `extension` with or without its dot. Throws imaging::ImagingError when the file
    // cannot be made in the program's folder.
    WorkingFile(const QString& stem, const QString& extension);
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;
    ~WorkingFile();

    QString path() const { return name; }

private:
    QTemporaryFile file;
    QString name;
};

} // namespace vistorn
