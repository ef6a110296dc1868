// The window's states without a window: what the close box and an end from outside ask in each
// step, and that an end only moves forward.
#include <gtest/gtest.h>

#include "app/Lifecycle.h"

namespace {

using app::Lifecycle;
using Action = Lifecycle::Action;
using End = Lifecycle::End;
using Step = Lifecycle::Step;

struct EndCase {
    Step step;
    bool messageOpen = false;
    Action closeBox;  // and the end it leaves
    End afterClose;
    Action endNow;
};

TEST(Lifecycle, TheCloseBoxAndAnEndFromOutsideInEachStep) {
    const EndCase cases[] = {
        {.step = Step::None,
         .closeBox = Action::Finish,
         .afterClose = End::None,
         .endNow = Action::Finish},
        {.step = Step::None,
         .messageOpen = true,
         .closeBox = Action::Nothing,
         .afterClose = End::AfterStep,
         .endNow = Action::Finish},
        {.step = Step::Connecting,
         .closeBox = Action::Finish,
         .afterClose = End::None,
         .endNow = Action::Finish},
        {.step = Step::Downloading,
         .closeBox = Action::StopStep,
         .afterClose = End::AfterStep,
         .endNow = Action::StopStep},
        {.step = Step::Updating,
         .closeBox = Action::StopStep,
         .afterClose = End::AfterStep,
         .endNow = Action::StopStep},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step) * 2 + c.messageOpen);
        Lifecycle closed;
        closed.setStep(c.step);
        if (c.messageOpen) closed.messageOpened();
        EXPECT_EQ(closed.closeBox(), c.closeBox);
        EXPECT_EQ(closed.end(), c.afterClose);

        Lifecycle ended;
        ended.setStep(c.step);
        if (c.messageOpen) ended.messageOpened();
        EXPECT_EQ(ended.endNow(), c.endNow);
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

TEST(Lifecycle, AnEndOnlyMovesForward) {
    Lifecycle life;
    life.setEnd(End::Now);
    life.setEnd(End::AfterStep);
    EXPECT_EQ(life.end(), End::Now);
    life.setEnd(End::Done);
    EXPECT_FALSE(life.finishes()) << "done: the clean-up has run";
    life.setStep(Step::Updating);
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
    life.closeBox();
    EXPECT_FALSE(life.showsProgress());
    EXPECT_TRUE(life.closingAfterRun());
    life.setStep(Step::None);
    EXPECT_FALSE(life.busy());
    EXPECT_FALSE(life.closingAfterRun());
}

}  // namespace
