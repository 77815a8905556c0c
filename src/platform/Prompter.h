#pragma once
// Every message box and input box of the program goes through here, so that a
// test can answer them in place of a user.

#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vistorn::platform {

struct Prompt {
    enum class Kind { Question, Information, Warning, Error, TextInput };
    Kind kind = Kind::Information;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QString initialText; // TextInput only
    // The window the prompt is shown over: the caller's, or the modal window above it, so
    // that a question is never hidden behind a modal window such as the full-screen show.
    QWidget* owner = nullptr;
};

struct PromptAnswer {
    QMessageBox::StandardButton button = QMessageBox::Ok;
    std::optional<QString> text; // TextInput only; none when cancelled
};

class Prompter {
public:
    using Answerer = std::function<PromptAnswer(const Prompt&)>;

    // Replaces the real dialogs (tests); an empty answerer brings them back.
    static void setAnswerer(Answerer answerer);

    static QMessageBox::StandardButton ask(QWidget* parent, const QString& title,
                                           const QString& text,
                                           QMessageBox::StandardButtons buttons);
    static void tell(QWidget* parent, Prompt::Kind kind, const QString& title, const QString& text);
    static std::optional<QString> askText(QWidget* parent, const QString& title,
                                          const QString& label, const QString& initialText);

    // Runs an event handler's work and tells the user what it threw, so that no exception
    // ever leaves the handler into Qt's event dispatch.
    template <typename Work> static void guard(QWidget* parent, Work&& work) noexcept {
        try {
            std::forward<Work>(work)();
        } catch (const std::exception& error) {
            reportError(parent, error.what());
        } catch (...) {
            reportError(parent, "An unexpected error occurred.");
        }
    }

private:
    static PromptAnswer run(QWidget* parent, const Prompt& prompt);
    static void reportError(QWidget* parent, const char* what) noexcept;
};

namespace detail {

// The work may take the signal's arguments or none of them. Chosen in a function template
// rather than in a lambda, where some compilers keep the branch not taken.
template <typename Work, typename... Arguments>
void runWork(const Work& work, Arguments&... arguments) {
    if constexpr (std::is_invocable_v<const Work&, Arguments&...>)
        work(arguments...);
    else
        work();
}

} // namespace detail

// Connects `signal` of `sender` to `work` (run on `context`'s thread), through
// Prompter::guard: what the work throws is shown over `parent`, never passed to Qt.
template <typename Sender, typename Signal, typename Work>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, QObject* context,
                                       QWidget* parent, Work work) {
    return QObject::connect(sender, signal, context, [parent, work](auto&&... arguments) {
        Prompter::guard(parent, [&] { detail::runWork(work, arguments...); });
    });
}

} // namespace vistorn::platform
