// What the controller asks of the window, and of the program around it. The controller knows
// the window by this alone; the window knows the controller by its public functions.
#pragma once

#include <QString>
#include <functional>

namespace app {

class WindowView {
  public:
    // Why the update button takes the focus: the window became ready, or a run ended.
    enum class Focus { Ready, RunEnded };

    virtual void enableUpdate(bool enabled) = 0;
    virtual void focusUpdate(Focus why) = 0;
    // The wait cursor while a step is in hand; during a run the bar, or in its place the line
    // that says the window closes when the run ends.
    virtual void showState(bool busy, bool progress, bool closing) = 0;
    // The bar's rows written of rows to write.
    virtual void showProgress(int rowsDone, int rowsToWrite) = 0;
    // The bar busy until the rows to write are known.
    virtual void startProgress() = 0;
    // Closes the window, which ends the program through its close event.
    virtual void closeWindow() = 0;
    // Closes every modal box still open, without waiting for the user.
    virtual void closeMessages() = 0;
    // Deletes the local workbook (a file or a link, never a folder), whether or not it exists.
    virtual void deleteLocalWorkbook() = 0;

  protected:
    ~WindowView() = default;
};

// What the window asks of the program around it.
struct WindowServices {
    std::function<void(const QString&)> showMessage;  // modal; returns when dismissed
    std::function<void()> requestQuit;                // ends the program when the loop next runs
};

}  // namespace app
