#pragma once

#include <QComboBox>

namespace vistorn::widgets {

// A drop-down of places: the whole file system, the user's home and standard
// folders, and mounted volumes.
class PlacesDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit PlacesDropdown(QWidget* parent = nullptr);

    // Lists the places again (volumes come and go).
    void refresh();
    // Shows the place that holds `path` (the longest matching one) without raising placeChosen.
    void showPath(const QString& path);
    QString placePath(int index) const;

    // The box's height and its list's row height, in pixels; both grow to fit a font whose
    // lines are taller, so a large navigator font is never cut.
    void setRowHeights(int boxHeight, int itemHeight);
    int itemHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user chose a place; its folder.
    void placeChosen(const QString& path);

private:
    void addPlace(const QString& caption, const QString& path);

    int boxHeight_ = 0;
    int itemHeight_ = 0;
};

} // namespace vistorn::widgets
