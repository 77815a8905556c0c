#pragma once
// The open folder as the main window shows it: its images in name order and
// the current one. The thumbnail strip and its cache attach to it.

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace vistorn {

class KvFindFiles;

class KvImageGroup {
public:
    explicit KvImageGroup(const QString& cacheFolder);
    KvImageGroup(const KvImageGroup&) = delete;
    KvImageGroup& operator=(const KvImageGroup&) = delete;

    void Attach(QWidget* view, QWidget* strip);
    void SetThumbSettings(int width, int height, int maxCacheSize, int quality);
    // Lists the images of `folder` (empty for none) and makes none current.
    void OpenFolder(const QString& folder, bool subfolders = false);
    void AddImage(const QString& name);
    void SelectImage(QObject* sender, int index);
    void StopShow() {}
    // Ends the group: now, or once a scan running below this call has unwound.
    void Release();

    // Whether a file name has the extension of an image the program reads.
    static bool IsImageName(const QString& name);

    QString CacheFolder;
    QString Folder;
    QStringList Names;
    QStringList Files;
    int CurrentIndex = -1;
    QString CurrentFile;
    int ThumbWidth = 96;
    int ThumbHeight = 96;
    int ThumbQuality = 0;
    QString ThumbFont;
    int SlideDelay = 4000;

private:
    ~KvImageGroup();
    void releaseScanner();

    KvFindFiles* scanner = nullptr;
    bool scanning = false;
    bool closing = false;
};

} // namespace vistorn
