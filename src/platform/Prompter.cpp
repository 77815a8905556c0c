/*
 * Routes every message box and text box through run. run first moves the owner to the visible
 * modal window unless the caller is already inside it. It then hands the prompt to a test answerer
 * when one is set, and otherwise shows a QInputDialog for TextInput or a QMessageBox for the other
 * kinds. ask, tell and askText each build a Prompt and read the part of the answer they need. The
 * answerer is one function-local static shared by every call.
 */
#include "platform/Prompter.h"

#include <QApplication>
#include <QInputDialog>

namespace vistorn::platform {

namespace {
// Being function-local, the slot exists before the first setAnswerer or run call, whatever order
// statics are initialised in.
Prompter::Answerer& answererSlot() {
    static Prompter::Answerer answerer;
    return answerer;
}

QMessageBox::Icon iconOf(Prompt::Kind kind) {
    switch (kind) {
    case Prompt::Kind::Question:
        return QMessageBox::Question;
    case Prompt::Kind::Warning:
        return QMessageBox::Warning;
    case Prompt::Kind::Error:
        return QMessageBox::Critical;
    // Information, and TextInput (which run never passes here), both get the information icon.
    default:
        return QMessageBox::Information;
    }
}

// A modal window covers every other window of the program, and a box over one of those
// would open behind it where nobody can answer it; it goes over the modal window instead.
QWidget* ownerFor(QWidget* parent) {
    QWidget* modal = QApplication::activeModalWidget();
    // The parent is kept when there is no modal window, when the modal window is hidden, or when
    // the parent already sits in it.
    if (!modal || !modal->isVisible() || (parent && parent->window() == modal))
        return parent;
    return modal;
}

} // namespace

void Prompter::setAnswerer(Answerer answerer) {
    answererSlot() = std::move(answerer);
}

PromptAnswer Prompter::run(QWidget* parent, const Prompt& asked) {
    Prompt prompt = asked;
    prompt.owner = ownerFor(parent);
    // The answerer sees the prompt after its owner is resolved, so a test can check which window
    // it would cover.
    if (answererSlot())
        return answererSlot()(prompt);
    if (prompt.kind == Prompt::Kind::TextInput) {
        bool ok = false;
        const QString text = QInputDialog::getText(prompt.owner, prompt.title, prompt.text,
                                                   QLineEdit::Normal, prompt.initialText, &ok);
        // A cancelled dialog gives Cancel and no text; an accepted empty field still gives an
        // empty string.
        return {ok ? QMessageBox::Ok : QMessageBox::Cancel,
                ok ? std::optional<QString>(text) : std::nullopt};
    }
    QMessageBox box(iconOf(prompt.kind), prompt.title, prompt.text, prompt.buttons, prompt.owner);
    return {QMessageBox::StandardButton(box.exec()), std::nullopt};
}

QMessageBox::StandardButton Prompter::ask(QWidget* parent, const QString& title,
                                          const QString& text,
                                          QMessageBox::StandardButtons buttons) {
    return run(parent, {Prompt::Kind::Question, title, text, buttons, {}}).button;
}

void Prompter::tell(QWidget* parent, Prompt::Kind kind, const QString& title, const QString& text) {
    run(parent, {kind, title, text, QMessageBox::Ok, {}});
}

void Prompter::reportError(QWidget* parent, const char* what) noexcept {
    try {
        const QString text = QString::fromUtf8(what);
        tell(parent, Prompt::Kind::Error, QCoreApplication::applicationName(),
             text.isEmpty() ? QStringLiteral("An unexpected error occurred.") : text);
    } catch (...) {
        // Out of memory even for the message: nothing better is left than to go on.
    }
}

std::optional<QString> Prompter::askText(QWidget* parent, const QString& title,
                                         const QString& label, const QString& initialText) {
    return run(parent, {Prompt::Kind::TextInput, title, label,
                        QMessageBox::Ok | QMessageBox::Cancel, initialText})
        .text;
}

} // namespace vistorn::platform
