// The window's life as states, without Qt: the slow step in hand on the worker and how the
// program is to end. The controller asks it what to do at each turn and does it.
#pragma once

#include <cassert>

namespace app {

class Lifecycle {
  public:
    // The slow step in hand on the worker.
    enum class Step { None, Connecting, Downloading, Updating };
    // How the program is to end: not asked; after the step in hand, with its outcome told (the
    // close box); now, without waiting for a message (a signal, the end of the session); done
    // (the clean-up has run and the end is asked for). It only moves forward.
    enum class End { None, AfterStep, Now, Done };

    // What the close box or an end from outside asks of the controller.
    enum class Action {
        Nothing,   // the end waits for the message being shown to be dismissed
        Finish,    // the clean-up and the end, now
        StopStep,  // ask the step in hand to stop; the end follows when it has ended
    };

    Step step() const noexcept { return step_; }
    End end() const noexcept { return end_; }
    bool busy() const noexcept { return step_ != Step::None; }

    void setStep(Step step) noexcept { step_ = step; }
    // Moves the end forward; an end at or before the one asked already changes nothing.
    void setEnd(End end) noexcept {
        if (end > end_) end_ = end;
    }

    // After each step and each message: true when the window goes on as it is; false when it
    // is to finish (an end was asked) or has finished.
    bool goesOn() const noexcept { return end_ == End::None; }
    // Whether an asked end is still to be carried out.
    bool finishes() const noexcept { return end_ == End::AfterStep || end_ == End::Now; }
    // A message is shown unless the program is ending without waiting for one.
    bool tells() const noexcept { return end_ != End::Now && end_ != End::Done; }
    // During a run, whether the bar shows or the line saying the window closes when it ends.
    bool showsProgress() const noexcept { return step_ == Step::Updating && !closingAfterRun(); }
    bool closingAfterRun() const noexcept {
        return step_ == Step::Updating && end_ == End::AfterStep;
    }

    void messageOpened() noexcept { ++messagesOpen_; }
    void messageClosed() noexcept {
        assert(messagesOpen_ > 0);
        --messagesOpen_;
    }

    // The window's close box.
    Action closeBox() noexcept {
        switch (step_) {
            case Step::None:
                if (messagesOpen_ > 0) {
                    setEnd(End::AfterStep);  // once it is dismissed
                    return Action::Nothing;
                }
                return Action::Finish;
            case Step::Connecting:
                return Action::Finish;  // nothing to leave behind: no file is written yet
            case Step::Downloading:
            case Step::Updating:
                setEnd(End::AfterStep);
                return Action::StopStep;
        }
        return Action::Finish;
    }

    // An end from outside: no message is waited for.
    Action endNow() noexcept {
        setEnd(End::Now);
        switch (step_) {
            case Step::None:
            case Step::Connecting:
                return Action::Finish;
            case Step::Downloading:
            case Step::Updating:
                return Action::StopStep;
        }
        return Action::Finish;
    }

  private:
    Step step_ = Step::None;
    End end_ = End::None;
    int messagesOpen_ = 0;
};

}  // namespace app
