#pragma once
// Answers the modal dialogs of a test as they come up, each by its object name, and
// records the names in the order they were met. A dialog without an answer is closed as
// its close box would close it.

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>

namespace vistorn::test {

class DialogScript {
public:
    explicit DialogScript(std::map<QString, std::function<void(QWidget*)>> answers)
        : steps(std::move(answers)) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (handled && !handled->isVisible())
                handled = nullptr; // a dialog met before may come up again
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == handled || !modal->isVisible())
                return;
            handled = modal;
            met << modal->objectName();
            const auto step = steps.find(modal->objectName());
            if (step != steps.end())
                step->second(modal);
            else
                modal->close();
        });
        timer.start();
    }
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    QStringList met;

private:
    std::map<QString, std::function<void(QWidget*)>> steps;
    QTimer timer;
    QPointer<QWidget> handled;
};

} // namespace vistorn::test
