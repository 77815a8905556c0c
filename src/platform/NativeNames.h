#pragma once
// File names on Linux are bytes, not text. A name that is not valid UTF-8 keeps each
// stray byte as a lone surrogate (U+DC80 to U+DCFF) in its QString, so it comes back
// to the same bytes when the file is opened, renamed or deleted. Qt's own conversion
// would turn such a byte into U+FFFD and name another file, so every call that hands a
// path to the system goes through nativeName.

#include <QByteArray>
#include <QString>
#include <string>

namespace vistorn::platform {

// The name of these bytes: UTF-8 text as it is, every stray byte kept as a surrogate.
QString nameFromNative(const QByteArray& bytes);
// The bytes of a name made by nameFromNative (or any text): the reverse.
QByteArray nativeName(const QString& name);
inline std::string nativePath(const QString& path) {
    return nativeName(path).toStdString();
}
// Whether the name holds bytes that are no UTF-8 text.
bool holdsRawBytes(const QString& name);
// The name fit to be shown: every stray byte as U+FFFD.
QString shownName(const QString& name);

} // namespace vistorn::platform
