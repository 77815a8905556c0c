#pragma once
// The Image Information panel: the file shown, its picture and the camera's record, and a
// histogram of the picture on screen. It reads on the background pool and only while it is
// open; what comes back for a file or picture no longer shown is dropped.

#include "imaging/PhotoFacts.h"

#include <QDateTime>
#include <QDockWidget>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

class QGridLayout;
class QLabel;

namespace vistorn {

namespace platform {
class JobCount;
}
namespace widgets {
class HistogramView;
class ImageView;
} // namespace widgets

class InformationPanel : public QDockWidget {
    Q_OBJECT
public:
    InformationPanel(widgets::ImageView* view, QWidget* parent);
    // Waits for its own jobs still on the pool.
    ~InformationPanel() override;

    // The file shown (empty for none), after a load or an edit: its facts are read again when
    // it is another file or changed on disk, the histogram when the picture on screen changed.
    // While the panel is closed it only remembers the file.
    void Follow(const QString& file);

    // The lines as shown: each group's title, then "Label: value" lines.
    QString Text() const;
    widgets::HistogramView* Histogram() const { return histogram; }
    // No job of the panel's is on the pool (what the last one found may still be posted).
    bool Idle() const;

    // Wide enough for a histogram of one pixel per value and most lines on one row.
    QSize sizeHint() const override;

Q_SIGNALS:
    // Its own close button was clicked (and it is hidden).
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Stamp {
        QString file;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Stamp&) const = default;
    };
    void refresh();
    void forget();
    void readFacts(const Stamp& stamp);
    void countPicture(const QImage& picture);
    void showFacts(const std::vector<imaging::FactGroup>& groups);

    widgets::ImageView* view;
    widgets::HistogramView* histogram = nullptr;
    QLabel* note = nullptr;
    QWidget* linesBox = nullptr;
    QGridLayout* lines = nullptr;
    std::vector<imaging::FactGroup> shown;
    QString file;
    Stamp factsFor;         // the file whose facts are shown or on their way
    qint64 pictureKey = 0;  // the picture whose histogram is shown or on its way
    quint64 factsRound = 0; // results of an older round are dropped
    quint64 pictureRound = 0;
    std::shared_ptr<platform::JobCount> jobs;
};

} // namespace vistorn
