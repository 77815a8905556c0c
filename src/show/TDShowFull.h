#pragma once
// The borderless window that covers the screen and plays the open folder's images one at a
// time, timed or stepped by the user. Made at start-up and kept for the whole run; shown
// modal to the application, so the main window's own slide timer keeps firing behind it.

#include <QStringList>
#include <QWidget>
#include <memory>

namespace vistorn {

class KvImageShow;

namespace widgets {
class ImageView;
class ThumbStrip;
} // namespace widgets

class TDShowFull : public QWidget {
public:
    explicit TDShowFull(QWidget* parent = nullptr);
    ~TDShowFull() override;

    // Start the show and cover the screen of the parent window. They return at once: the
    // window stays until Esc, F11 or a click closes it.
    void PlayFrom(const QStringList& paths, int delay, int startIndex);
    void ShowFrom(const QStringList& paths, int delay, int startIndex);

    KvImageShow* Show() const { return show.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void CtrlSlidesShowKeyUp(int key);
    void showModal();

    std::unique_ptr<KvImageShow> show;
    QWidget* PnlShow = nullptr;
    widgets::ThumbStrip* CtrlSlidesShow = nullptr;
    widgets::ImageView* CtrlImageSShow = nullptr;
};

} // namespace vistorn
