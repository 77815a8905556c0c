#pragma once
// The program's own question box: a title, a question and two or three buttons
// whose captions are the possible answers.

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;

namespace vistorn {

class TDChoice : public QDialog {
    Q_OBJECT
public:
    explicit TDChoice(QWidget* parent = nullptr);

    // Shows the question modally with the "|"-separated answers as buttons; returns
    // the answer chosen, or empty text when the box was closed without one.
    QString Ask(const QString& title, const QString& questionText, const QString& answerText);

    // The steps of Ask before and after the modal loop, for callers that show the
    // box themselves.
    void Prepare(const QString& title, const QString& questionText, const QString& answerText);
    QString Chosen() const { return chosen; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void BtnClick(int index);

    QStringList answers;
    QString question;
    QString chosen;

    QLabel* LCaption = nullptr;
    QPushButton* B21 = nullptr;
    QPushButton* B22 = nullptr;
    QPushButton* B31 = nullptr;
    QPushButton* B32 = nullptr;
    QPushButton* B33 = nullptr;
};

} // namespace vistorn
