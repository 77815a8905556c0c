#pragma once

#include <QApplication>

namespace vistorn {

// The application object: title, version and icon, and the last stop for an
// error that ended an event handler, shown to the user instead of ending the program.
class VistornApplication : public QApplication {
public:
    VistornApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace vistorn
