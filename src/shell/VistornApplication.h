#pragma once

#include <QApplication>

namespace vistorn {

// The application object: title, version and icon. Event handlers report their own
// errors (platform::Prompter::guard); none lets an exception reach Qt.
class VistornApplication : public QApplication {
public:
    VistornApplication(int& argc, char** argv);
};

} // namespace vistorn
