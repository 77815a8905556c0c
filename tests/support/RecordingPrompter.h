#pragma once
// Answers every message box and input box in place of a user for as long as it lives, and
// keeps each prompt shown, oldest first. A test sets `answer` before the command that asks.

#include "widgets/Prompter.h"

#include <QList>
#include <QStringList>

namespace vistorn::test {

class RecordingPrompter {
public:
    explicit RecordingPrompter(QMessageBox::StandardButton button = QMessageBox::Ok)
        : answer{button, {}} {
        widgets::Prompter::setAnswerer([this](const widgets::Prompt& prompt) {
            shown << prompt;
            return answer;
        });
    }
    ~RecordingPrompter() { widgets::Prompter::setAnswerer({}); }
    RecordingPrompter(const RecordingPrompter&) = delete;
    RecordingPrompter& operator=(const RecordingPrompter&) = delete;

    const QList<widgets::Prompt>& prompts() const { return shown; }
    QStringList texts() const {
        QStringList result;
        for (const widgets::Prompt& prompt : shown)
            result << prompt.text;
        return result;
    }
    QStringList titles() const {
        QStringList result;
        for (const widgets::Prompt& prompt : shown)
            result << prompt.title;
        return result;
    }
    void clear() { shown.clear(); }

    // Given to every prompt: the button, and for an input box the text (none is Cancel).
    widgets::PromptAnswer answer;

private:
    QList<widgets::Prompt> shown;
};

} // namespace vistorn::test
