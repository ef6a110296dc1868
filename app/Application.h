// The application object: an error that escapes the handling of an event is shown in the error
// box and the program carries on.
#pragma once

#include <QApplication>

namespace app {

class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Gives the application its title, icon and left-to-right layout.
void prepareApplication(QApplication& application);

}  // namespace app
