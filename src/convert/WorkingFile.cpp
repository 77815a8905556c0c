#include "convert/WorkingFile.h"

#include "imaging/ImagingError.h"
#include "text/TextHelpers.h"

#include <QFile>

namespace vistorn {

WorkingFile::WorkingFile(const QString& stem, const QString& extension) {
    const QString dotted = extension.startsWith(QLatin1Char('.')) || extension.isEmpty()
                               ? extension
                               : QLatin1Char('.') + extension;
    file.setFileTemplate(AppDir() + stem + QStringLiteral(".XXXXXX") + dotted);
    if (!file.open())
        throw imaging::ImagingError(imaging::ImagingError::Kind::CannotWrite,
                                    "No working file could be made in the program's folder: " +
                                        file.errorString().toStdString());
    name = file.fileName();
    file.close(); // kept until the destructor; the saves replace it under the same name
}

WorkingFile::~WorkingFile() {
    // A save replaces the file by renaming over it, so it is removed by its name.
    file.setAutoRemove(false);
    QFile::remove(name);
}

} // namespace vistorn
