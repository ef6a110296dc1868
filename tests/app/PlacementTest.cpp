// Where a window's frame goes on the screen's available area.
#include <gtest/gtest.h>

#include "app/Placement.h"

namespace {

TEST(PlacementTest, TheFrameIsCentredAndCutToTheAvailableArea) {
    struct Case {
        const char* name;
        QSize frame;
        QRect available;
        QRect placed;
    };
    const Case cases[] = {
        {.name = "fits",
         .frame = QSize(308, 433),
         .available = QRect(0, 0, 1024, 768),
         .placed = QRect(358, 167, 308, 433)},
        {.name = "below a top panel",
         .frame = QSize(308, 433),
         .available = QRect(0, 32, 1024, 736),
         .placed = QRect(358, 183, 308, 433)},
        {.name = "on a second screen",
         .frame = QSize(308, 433),
         .available = QRect(1024, 0, 800, 600),
         .placed = QRect(1270, 83, 308, 433)},
        {.name = "taller than the area",
         .frame = QSize(616, 866),
         .available = QRect(0, 24, 683, 360),
         .placed = QRect(34, 24, 616, 360)},
        {.name = "larger both ways",
         .frame = QSize(616, 866),
         .available = QRect(0, 0, 512, 384),
         .placed = QRect(0, 0, 512, 384)},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(app::placedFrame(testCase.frame, testCase.available), testCase.placed);
    }
}

}  // namespace
