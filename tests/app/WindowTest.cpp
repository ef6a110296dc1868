// The main window as the user sees it: size, placement, controls, texts, fonts and directions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "app/Jobs.h"
#include "app/MainWindow.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"
#include "tests/support/Files.h"

using app_test::Recorder;
using test_support::TemporaryFolder;

namespace {

// A window whose database cannot be reached: the start-up ends early and leaves it open.
struct OpenWindow {
    TemporaryFolder folder;
    Recorder recorder;
    app::MainWindow form{app_test::unreachableSite(folder.path()), recorder.services()};
    OpenWindow() {
        form.show();
        app_test::waitForWorker(form);
    }
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

TEST(WindowTest, HasTheCaptionSizeAndPlacementOfTheMainWindow) {
    OpenWindow window;
    app::MainWindow& form = window.form;
    EXPECT_EQ(form.windowTitle(), utf8(app::texts::windowCaption));
    EXPECT_EQ(form.size(), QSize(304, 409));

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint offset = form.geometry().center() - screen.center();
    EXPECT_LE(offset.manhattanLength(), 40) << "centre " << offset.x() << "," << offset.y();

    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "resizable";
    EXPECT_LT(form.minimumSize().height(), 409) << "resizable";
}

TEST(WindowTest, PlacesTheControlsAsTheWindowIsDrawn) {
    OpenWindow window;
    app::MainWindow& form = window.form;
    struct Placed {
        const char* name;
        QWidget* control;
        QRect geometry;
    };
    for (const Placed& placed :
         {Placed{"titleBanner", form.titleBanner, QRect(0, 0, 304, 201)},
          Placed{"contactBanner", form.contactBanner, QRect(0, 288, 302, 121)},
          Placed{"updateButton", form.updateButton, QRect(8, 224, 273, 49)}}) {
        SCOPED_TRACE(placed.name);
        EXPECT_EQ(placed.control->geometry(), placed.geometry);
        EXPECT_TRUE(placed.control->isVisible());
    }
    EXPECT_EQ(form.updateButton->text(), utf8(app::texts::updateButtonCaption));

    struct Banner {
        QLabel* label;
        QSize source;
    };
    for (const Banner& banner :
         {Banner{form.titleBanner, QSize(534, 250)}, Banner{form.contactBanner, QSize(473, 239)}}) {
        EXPECT_EQ(banner.label->pixmap().size(), banner.source);
        EXPECT_TRUE(banner.label->hasScaledContents());
    }

    EXPECT_EQ(form.workerParts().table.colCount(), 30);
    EXPECT_EQ(form.workerParts().table.rowCount(), 1500);
    EXPECT_EQ(form.workerParts().connection.commandTimeout, std::chrono::seconds(50));
    EXPECT_EQ(form.workerParts().query.commandTimeout, std::chrono::seconds(50));
}

TEST(WindowTest, UsesTahomaWithAnArabicStandInAndARedBoldButtonCaption) {
    OpenWindow window;
    app::MainWindow& form = window.form;
    struct Expected {
        const char* name;
        QWidget* control;
        int pixelSize;
        bool bold;
    };
    for (const Expected& expected : {Expected{"window", &form, 11, false},
                                     Expected{"updateButton", form.updateButton, 19, true}}) {
        SCOPED_TRACE(expected.name);
        const QFont font = expected.control->font();
        EXPECT_EQ(font.families().value(0), "Tahoma");
        EXPECT_EQ(font.pixelSize(), expected.pixelSize);
        EXPECT_EQ(font.bold(), expected.bold);
        const QString used = QFontInfo(font).family();
        EXPECT_TRUE(used == "Tahoma" || used == "Noto Sans Arabic UI") << used.toStdString();
    }
    EXPECT_EQ(form.updateButton->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(Qt::red));
}

TEST(WindowTest, TheUpperBannerFollowsTheWidthAndScrollBarsAppearWhenTooSmall) {
    OpenWindow window;
    app::MainWindow& form = window.form;
    auto* scroller = form.findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);

    form.resize(500, 600);
    QApplication::processEvents();
    EXPECT_EQ(form.titleBanner->geometry(), QRect(0, 0, 500, 201));
    EXPECT_EQ(form.contactBanner->geometry(), QRect(0, 288, 302, 121));
    EXPECT_EQ(form.updateButton->geometry(), QRect(8, 224, 273, 49));
    EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());

    form.resize(200, 300);
    QApplication::processEvents();
    EXPECT_TRUE(scroller->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroller->verticalScrollBar()->isVisible());
    EXPECT_EQ(form.updateButton->geometry(), QRect(8, 224, 273, 49));
}

TEST(WindowTest, StaysLeftToRightUnderARightToLeftApplication) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    OpenWindow window;
    QApplication::setLayoutDirection(Qt::LeftToRight);
    EXPECT_EQ(window.form.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window.form.updateButton->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(window.form.updateButton->geometry(), QRect(8, 224, 273, 49));
}

// "V14" stands at the right-hand end of the caption: of the drawn caption, the left part looks
// like the Arabic words drawn alone and the right part like "V14" drawn alone, not the reverse.
std::vector<int> redColumns(app::SkinnedButton& button, const QString& caption) {
    button.setText(caption);
    const QImage image = button.grab().toImage();
    std::vector<int> counts(image.width(), 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90) ++counts[x];
        }
    }
    const auto first = std::find_if(counts.begin(), counts.end(), [](int n) { return n > 0; });
    const auto last = std::find_if(counts.rbegin(), counts.rend(), [](int n) { return n > 0; });
    if (first == counts.end()) return {};
    return {first, last.base()};
}

// How far `part` is from the columns of `whole` starting at `from`.
long inkDistance(const std::vector<int>& whole, const std::vector<int>& part, std::size_t from) {
    long total = 0;
    for (std::size_t i = 0; i < part.size(); ++i) total += std::abs(whole[from + i] - part[i]);
    return total;
}

TEST(WindowTest, TheButtonCaptionEndsWithV14AtItsRightHandEnd) {
    OpenWindow window;
    app::SkinnedButton& button = *window.form.updateButton;
    button.setEnabled(true);
    const QString caption = utf8(app::texts::updateButtonCaption);
    const std::vector<int> whole = redColumns(button, caption);
    const std::vector<int> latin = redColumns(button, QStringLiteral("V14"));
    const std::vector<int> arabic =
        redColumns(button, caption.left(caption.indexOf(QLatin1String(" V14"))));
    button.setText(caption);
    ASSERT_FALSE(whole.empty()) << "the caption is drawn in red";
    ASSERT_GT(whole.size(), arabic.size() + latin.size());

    EXPECT_LT(inkDistance(whole, arabic, 0),
              inkDistance(whole, arabic, whole.size() - arabic.size()));
    EXPECT_LT(inkDistance(whole, latin, whole.size() - latin.size()), inkDistance(whole, latin, 0));
}

}  // namespace
