#pragma once
// The splash shown when the program starts and the About box of the Help menu, one
// window for both. Each time it hides itself by its timer it counts a run, and every
// so many days and runs it offers to look on the web for a newer version.

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

namespace vistorn {

class KvApplication;
class TDChoice;

// The page on the maker's web site that lists new versions.
inline constexpr const char* UpdatesPageAddress = "https://vistorn.org/updates/";

// Opens a file or web address with the desktop's handler for it (the browser for a web
// address). Nothing is reported when that fails.
void OpenDocument(QWidget* window, const QString& target);
void OpenUpdatesPage(QWidget* window);

class TDAbout : public QWidget {
    Q_OBJECT
public:
    // `settings` and `choice` (not owned) must outlive the window.
    TDAbout(KvApplication* settings, TDChoice* choice, QWidget* parent = nullptr);

    // Shows the window without taking the keyboard focus from the window in use.
    void ShowCentred();

protected:
    void showEvent(QShowEvent* event) override;
    // Enter and Esc close the About box as its OK button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void CtrlSplashTimer();
    void OKButtonClick();
    void askForUpdate();

    KvApplication* settings;
    TDChoice* choice;
    bool firstShowing = true;

    QLabel* ProgramIcon = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QPushButton* OKButton = nullptr;
    QTimer* CtrlSplash = nullptr;
};

} // namespace vistorn
