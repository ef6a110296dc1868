// The main window and a message box on a screen too small for them at the scale this process
// runs with (tests/app/CMakeLists.txt gives it a small offscreen screen): each frame lies within
// the available area, title bar included, and is centred where it fits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"
#include "tests/support/Files.h"

namespace {

void expectPlacedWithin(const QWidget& window, const QRect& available) {
    const QRect frame = window.frameGeometry();
    SCOPED_TRACE(testing::Message() << "frame " << frame.x() << "," << frame.y() << " "
                                    << frame.width() << "x" << frame.height());
    EXPECT_TRUE(available.contains(frame));
    EXPECT_GE(frame.top(), available.top()) << "the title bar is on screen";
    if (frame.width() < available.width())
        EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    if (frame.height() < available.height())
        EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 1);
}

TEST(SmallScreenTest, TheMainWindowFitsWithItsTitleBarOnScreen) {
    test_support::TemporaryFolder folder;
    app_test::Recorder recorder;
    app::MainWindow form(app_test::unreachableSite(folder.path()), recorder.services());
    form.show();
    QApplication::processEvents();
    const QRect available = form.screen()->availableGeometry();
    ASSERT_LT(available.height(), 409) << "the screen is smaller than the window";
    expectPlacedWithin(form, available);
    EXPECT_EQ(form.frameGeometry().top(), available.top());

    const auto* scroller = form.findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible()) << "the window scrolls";
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible()) << "in height only";
    EXPECT_EQ(scroller->viewport()->width(), 304) << "the client area is as wide as the banners";
    EXPECT_EQ(form.titleBanner->width(), 304) << "the upper banner is not stretched";
}

TEST(SmallScreenTest, TheMessageBoxFitsToo) {
    app::MessageDialog box(QString::fromUtf8(app::texts::stoppedPartWay));
    box.show();
    QApplication::processEvents();
    expectPlacedWithin(box, box.screen()->availableGeometry());
}

}  // namespace
