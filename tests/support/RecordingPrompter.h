#pragma once
// Answers every message box and input box in place of a user for as long as it lives, and
// keeps each prompt shown, oldest first. A test sets `answer` before the command that asks.

#include "platform/Prompter.h"

#include <QList>
#include <QStringList>

namespace vistorn::test {

class RecordingPrompter {
public:
    explicit RecordingPrompter(QMessageBox::StandardButton button = QMessageBox::Ok)
        : answer{button, {}} {
        platform::Prompter::setAnswerer([this](const platform::Prompt& prompt) {
            shown << prompt;
            return answer;
        });
    }
    ~RecordingPrompter() { platform::Prompter::setAnswerer({}); }
    RecordingPrompter(const RecordingPrompter&) = delete;
    RecordingPrompter& operator=(const RecordingPrompter&) = delete;

    const QList<platform::Prompt>& prompts() const { return shown; }
    QStringList texts() const {
        QStringList result;
        for (const platform::Prompt& prompt : shown)
            result << prompt.text;
        return result;
    }
    QStringList titles() const {
        QStringList result;
        for (const platform::Prompt& prompt : shown)
            result << prompt.title;
        return result;
    }
    void clear() { shown.clear(); }

    // Given to every prompt: the button, and for an input box the text (none is Cancel).
    platform::PromptAnswer answer;

private:
    QList<platform::Prompt> shown;
};

} // namespace vistorn::test
