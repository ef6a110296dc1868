// The requests from outside to end the program: SIGTERM, SIGINT and SIGHUP, and the session
// manager's end of the session.
#pragma once

#include <QObject>
#include <functional>

namespace app {

// Calls `end` on the window's thread when the program is asked from outside to end, once. The
// signals are caught from this call on, until `application` goes; call it once, after the
// application object is made.
void onEndRequest(QObject& application, std::function<void()> end);

}  // namespace app
