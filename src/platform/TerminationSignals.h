#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the terminal) into a
// call on the UI thread, so the program ends through its normal close and keeps its
// settings and cache lists. A second signal ends the program at once, as usual.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vistorn::platform {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // `onSignal` runs on the thread that made this object, once per signal received.
    explicit TerminationSignals(std::function<void(int signal)> onSignal,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    void readSignal();

    std::function<void(int)> handler;
    QSocketNotifier* notifier = nullptr;
};

} // namespace vistorn::platform
