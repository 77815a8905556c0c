// Writing the edits back: re-encoded, or a JPEG's quarter turns, flips and crops written
// losslessly into its file; and the stamp that tells whether the file changed since it was
// loaded.

#include "image/KvImageEn.h"
#include "imaging/Imaging.h"
#include "platform/AtomicWrite.h"
#include "platform/NativeNames.h"

namespace vistorn {

void KvImageEn::Save(const QString& fileName) {
    const QString target = fileName.isEmpty() ? FileName : fileName;
    SaveInFormat(target, imaging::extensionOf(platform::nativePath(target)));
}

void KvImageEn::SaveInFormat(const QString& fileName, const std::string& extension, bool lossless) {
    // Never an empty file in place of a picture that could not be held to be written.
    if (TooLargeForMemory())
        throw imaging::ImagingError(imaging::ImagingError::Kind::TooLarge,
                                    "It is too large to be written again in memory; only quarter "
                                    "turns and flips of a JPEG file can be saved.");
    imaging::SaveOptions options = saveOptions;
    options.lossless = lossless;
    const std::vector<std::uint8_t> bytes = imaging::encodeImage(Picture(), extension, options);
    platform::writeFileAtomically(fileName, bytes);
    ClearEdits();
    if (fileName == FileName)
        stampFile();
}

void KvImageEn::SaveLossless(const QString& fileName) {
    const auto steps = LosslessSteps(Edits());
    if (!steps.empty() || Edits().Crop())
        imaging::transformJpegFile(platform::nativePath(fileName), steps, Edits().Crop());
    ClearEdits();
    if (fileName == FileName)
        stampFile();
}

void KvImageEn::stampFile() {
    loadedStamp =
        FileName.isEmpty() ? std::nullopt : imaging::stampOf(platform::nativePath(FileName));
}

bool KvImageEn::FileUnchanged() const {
    return loadedStamp && loadedStamp == imaging::stampOf(platform::nativePath(FileName));
}

void KvImageEn::FileRenamed(const QString& oldPath, const QString& newPath) {
    if (!FileName.isEmpty() && FileName == oldPath)
        FileName = newPath;
}

} // namespace vistorn
