#pragma once
// Reading the small data files of the program's folder (app.inf, help.dat, help.htm,
// the cache lists) without ever blocking on something that only looks like a file.

#include <QByteArray>
#include <QString>

namespace vistorn {

struct DataFile {
    enum Status { Read, Missing, NotAFile, Failed };
    Status status = Missing;
    QByteArray bytes;
    // Why the file was not read, for a message; empty when it was read or is missing.
    QString error;

    bool ok() const { return status == Read; }
};

// Reads a whole file when it is a regular file or a link to one. It is opened with
// O_NONBLOCK and checked with fstat before reading, so a FIFO, socket or device of that
// name is refused at once instead of hanging the program.
DataFile ReadDataFile(const QString& fileName);

} // namespace vistorn
