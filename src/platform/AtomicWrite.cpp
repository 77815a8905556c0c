/*
 * Adapts the imaging atomic writer to Qt types: paths go through nativePath, QByteArray data is
 * viewed as bytes without copying, and the try form turns an ImagingError into its message text.
 */
#include "platform/AtomicWrite.h"

#include "imaging/AtomicFile.h"
#include "imaging/ImagingError.h"
#include "platform/NativeNames.h"

namespace vistorn::platform {

void writeFileAtomically(const QString& path, std::span<const std::uint8_t> bytes,
                         imaging::Flush flush) {
    imaging::writeFileAtomically(nativePath(path), bytes, flush);
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    writeFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               std::size_t(bytes.size())});
}

QString tryWriteFileAtomically(const QString& path, const QByteArray& bytes) {
    try {
        writeFileAtomically(path, bytes);
        return {};
    } catch (const imaging::ImagingError& failure) {
        // Other exception types are not caught and still propagate.
        return QString::fromUtf8(failure.what());
    }
}

} // namespace vistorn::platform
