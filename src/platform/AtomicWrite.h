#pragma once
// The atomic file writer for the program's own text files and pictures: a QString path in
// its native bytes, and the writer's failure as text for a message.

#include "imaging/AtomicFile.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

namespace vistorn::platform {

// Replaces the file at `path` with `bytes` so that readers see the old file or the new one,
// never a mix (imaging::writeFileAtomically). Throws imaging::ImagingError when it cannot.
void writeFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         imaging::Flush flush = imaging::Flush::ToDisk);
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The same, returning an empty text when written and the reason otherwise.
QString tryWriteFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace vistorn::platform
