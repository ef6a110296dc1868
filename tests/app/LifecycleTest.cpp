// The window's states without a window: what the close box and an end from outside ask in each
// step, and that an end only moves forward.
#include <gtest/gtest.h>

#include "app/Lifecycle.h"

namespace {

using app::Lifecycle;
using Action = Lifecycle::Action;
using End = Lifecycle::End;
using Step = Lifecycle::Step;

// One row is played against two fresh states: one gets the close box, the other an end from
// outside. Only the close box needs an expected end, since the outside end leaves End::Now in
// every row.
struct EndCase {
    Step step;
    Action close;  // what the close box asks, and the end it leaves
    End left;
    Action now;            // what an end from outside asks
    bool message = false;  // a message box is open
};

Lifecycle inStep(Step step, bool messageOpen) {
    Lifecycle life;
    life.setStep(step);
    if (messageOpen) life.messageOpened();
    return life;
}

TEST(Lifecycle, TheCloseBoxAndAnEndFromOutsideInEachStep) {
    using enum Action;
    using enum End;
    // Unqualified None is End::None here, so the step has to be written Step::None. With a message
    // open the close box asks nothing yet but records AfterStep; while downloading or updating it
    // records the same and also asks for the step to stop.
    const EndCase cases[] = {
        {.step = Step::None, .close = Finish, .left = None, .now = Finish},
        {.step = Step::None, .close = Nothing, .left = AfterStep, .now = Finish, .message = true},
        {.step = Step::Connecting, .close = Finish, .left = None, .now = Finish},
        {.step = Step::Downloading, .close = StopStep, .left = AfterStep, .now = StopStep},
        {.step = Step::Updating, .close = StopStep, .left = AfterStep, .now = StopStep},
    };
    for (const EndCase& c : cases) {
        // Doubling the step leaves room for the message flag, so the two Step::None rows get
        // different trace numbers, one apart.
        SCOPED_TRACE(static_cast<int>(c.step) * 2 + c.message);
        Lifecycle closed = inStep(c.step, c.message);
        EXPECT_EQ(closed.closeBox(), c.close);
        EXPECT_EQ(closed.end(), c.left);

        // A second state is needed because closeBox() may already have moved the end of the first.
        Lifecycle ended = inStep(c.step, c.message);
        EXPECT_EQ(ended.endNow(), c.now);
        EXPECT_EQ(ended.end(), End::Now);
        EXPECT_FALSE(ended.tells()) << "an end from outside waits for no message";
        EXPECT_FALSE(ended.goesOn());
        EXPECT_TRUE(ended.finishes());
    }
}

TEST(Lifecycle, AMessageDismissedAfterTheCloseBoxLetsTheCloseBoxFinish) {
    Lifecycle life;
    life.messageOpened();
    EXPECT_EQ(life.closeBox(), Action::Nothing);
    life.messageClosed();
    EXPECT_FALSE(life.goesOn());
    EXPECT_TRUE(life.finishes());
    EXPECT_TRUE(life.tells()) << "the outcome of the step is still told";
}

// The order is AfterStep, Now, Done: setting an earlier end after a later one changes nothing.
TEST(Lifecycle, AnEndOnlyMovesForward) {
    Lifecycle life;
    life.setEnd(End::Now);
    life.setEnd(End::AfterStep);
    EXPECT_EQ(life.end(), End::Now);
    life.setEnd(End::Done);
    EXPECT_FALSE(life.finishes()) << "done: the clean-up has run";
    life.setStep(Step::Updating);
    // Even after Done a running step is still asked to stop, but the recorded end does not fall
    // back to Now.
    EXPECT_EQ(life.endNow(), Action::StopStep);
    EXPECT_EQ(life.end(), End::Done);
}

TEST(Lifecycle, ARunShowsTheBarOrTheClosingLine) {
    Lifecycle life;
    life.setStep(Step::Downloading);
    EXPECT_TRUE(life.busy());
    EXPECT_FALSE(life.showsProgress());
    life.setStep(Step::Updating);
    EXPECT_TRUE(life.showsProgress());
    EXPECT_FALSE(life.closingAfterRun());
    // During an update this leaves the end at AfterStep, which swaps the progress bar for the
    // closing line until the step returns to None.
    life.closeBox();
    EXPECT_FALSE(life.showsProgress());
    EXPECT_TRUE(life.closingAfterRun());
    life.setStep(Step::None);
    EXPECT_FALSE(life.busy());
    EXPECT_FALSE(life.closingAfterRun());
}

}  // namespace
