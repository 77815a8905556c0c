#pragma once
// An image shown in a control: its file, the control, the rectangle dragged
// with the mouse, and the operations every image implementation offers. The
// base class knows only the drag; everything that needs pixels is left to
// the implementation over the image view (KvImageEn).

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace vistorn {

// A rectangle dragged with the mouse: where the drag started and where the pointer is.
struct SelectionRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    bool operator==(const SelectionRect&) const = default;
};

class KvImage {
public:
    KvImage() = default;
    virtual ~KvImage() = default;
    KvImage(const KvImage&) = delete;
    KvImage& operator=(const KvImage&) = delete;

    // The drag: a press starts it, moves follow it, the release ends it; each shows the rectangle.
    virtual void MouseDown(int x, int y);
    virtual void MouseMove(int x, int y);
    virtual void MouseUp(int x, int y);
    virtual void ShowSelection(const SelectionRect& rect) = 0;

    virtual void Reload() = 0;
    virtual void Load(const QString& fileName) = 0;
    virtual void Save(const QString& fileName) = 0;
    virtual void SaveLossless(const QString& fileName) = 0;
    virtual void GetInfo(QStringList&) {}
    virtual void GetDetails(int& width, int& height, int& colorDepth, qint64& fileSize);
    virtual void GetSize(int& width, int& height);
    virtual int ColorCount() { return 0; }
    virtual qint64 BitmapHandle() { return 0; }
    virtual void SetJpegOptions(int quality, int smoothing) = 0;
    virtual void GetJpegOptions(int& quality, int& smoothing) = 0;
    virtual void Resample(int width, int height, bool keepAspect, const QString& filter) = 0;
    virtual void RotateBy(int tenthsOfDegree) = 0;
    virtual void SetVisible(bool visible);
    virtual void SetControl(QWidget* control) { Control = control; }
    virtual void SetZoom(int) {}
    virtual int GetZoom() { return 0; }
    virtual void SetMouseMode(const QString&) {}
    virtual void SetViewSize(int, int, int, int, int) {}
    virtual void ClearModified(QString& text) { text.clear(); }

    bool Dragging = false;
    QWidget* Control = nullptr;
    QString MouseMode;
    SelectionRect SelRect;
    QString FileName;
    std::function<void(KvImage*)> OnChange;
};

} // namespace vistorn
