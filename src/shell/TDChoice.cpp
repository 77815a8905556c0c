/*
 * A fixed-size question box: one label and five buttons at fixed places, two of them for
 * two-answer questions and three for three-answer ones. Prepare stores the title and the question
 * and splits the answers at "|". On each show, FormShow clears the previous choice, fills the
 * label and shows the button set that fits the answer count. A click stores the answer at that
 * button's index and accepts. Ask wraps Prepare and exec. Callers that use open() instead read
 * Chosen after finished.
 */
#include "shell/TDChoice.h"

#include "text/TextHelpers.h"

#include <QLabel>
#include <QPushButton>

namespace vistorn {

namespace {

// Each button is created hidden at an absolute place. FormShow shows only the set that matches the
// number of answers.
QPushButton* MakeButton(QWidget* parent, const char* name, const QRect& place) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->hide();
    return button;
}

// Buttons take "&" as a mnemonic marker; an answer shows its own text.
QString ButtonCaption(QString answer) {
    // For example, "Save & Close" becomes "Save && Close", which shows a literal ampersand instead
    // of underlining the C.
    return answer.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TDChoice::TDChoice(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DChoice"));
    setWindowTitle(QStringLiteral("Choose one"));
    setFixedSize(400, 145);

    LCaption = new QLabel(QStringLiteral("PLEASE SET QUESTION TO FILL IN THIS BOX."), this);
    LCaption->setObjectName(QStringLiteral("LCaption"));
    LCaption->setGeometry(8, 8, 384, 80);
    LCaption->setAlignment(Qt::AlignCenter);
    LCaption->setWordWrap(true);
    QFont font = LCaption->font();
    font.setPixelSize(15);
    LCaption->setFont(font);

    B21 = MakeButton(this, "B21", QRect(88, 97, 114, 25));
    B22 = MakeButton(this, "B22", QRect(208, 97, 121, 25));
    B31 = MakeButton(this, "B31", QRect(40, 97, 97, 25));
    B32 = MakeButton(this, "B32", QRect(143, 97, 106, 25));
    B33 = MakeButton(this, "B33", QRect(255, 97, 104, 25));
    // The index is the answer's place, so the answer comes back exactly as given.
    const QPushButton* const buttons[] = {B21, B22, B31, B32, B33};
    // B21 and B31 give answer 0, B22 and B32 answer 1, B33 answer 2.
    const int indexes[] = {0, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i)
        connect(buttons[i], &QPushButton::clicked, this,
                [this, index = indexes[i]] { BtnClick(index); });
}

QString TDChoice::Ask(const QString& title, const QString& questionText,
                      const QString& answerText) {
    Prepare(title, questionText, answerText);
    exec();
    // Empty when the box was closed without a button, because FormShow cleared it when the box was
    // shown.
    return chosen;
}

void TDChoice::Prepare(const QString& title, const QString& questionText,
                       const QString& answerText) {
    setWindowTitle(title);
    question = questionText;
    // Cleared first so the list holds only this question's answers.
    answers.clear();
    SplitText(answerText, QStringLiteral("|"), answers);
}

void TDChoice::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TDChoice::FormShow() {
    chosen.clear();
    LCaption->setText(question);
    for (QPushButton* button : {B21, B22, B31, B32, B33})
        button->hide();
    // With any other count no button is shown, and only closing the box ends it, with an empty
    // answer.
    if (answers.size() == 2) {
        B21->setText(ButtonCaption(answers[0]));
        B22->setText(ButtonCaption(answers[1]));
        B21->show();
        B22->show();
    } else if (answers.size() == 3) {
        B31->setText(ButtonCaption(answers[0]));
        B32->setText(ButtonCaption(answers[1]));
        B33->setText(ButtonCaption(answers[2]));
        B31->show();
        B32->show();
        B33->show();
    }
}

void TDChoice::BtnClick(int index) {
    // value() returns empty text for an index outside the list, instead of failing.
    chosen = answers.value(index);
    accept();
}

} // namespace vistorn
