#pragma once
// The help window: the local help.htm opened at the section of the topic chosen
// from the topics listed in help.dat.

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QTextBrowser;

namespace vistorn {

class TDHelp : public QDialog {
    Q_OBJECT
public:
    // Reads the topics once; the window is meant to live as long as the program.
    explicit TDHelp(QWidget* parent = nullptr);

    QStringList Topics() const { return topics; }
    // The topic shown last; set it before showing to open the help there.
    QString Topic() const { return topic; }
    void SetTopic(const QString& value) { topic = value; }
    // The anchor of the topic shown last.
    QString Anchor() const { return anchor; }
    // The help files (help.dat, help.htm) that cannot be read from the program's folder.
    QStringList MissingFiles() const;
    // Shows the help modally; when a help file is missing, says which and where it was
    // looked for, and opens no window that would only be blank.
    void Open();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void DTopicChange();

    QStringList topics;
    bool topicsRead = false;
    QString topic;
    QString anchor;

    QWidget* PnlToolbar = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DTopic = nullptr;
    QWidget* PnlContent = nullptr;
    QTextBrowser* CtrlWeb = nullptr;
};

} // namespace vistorn
