// The real message box and error box: caption, icon, the one button, the keys that dismiss them,
// wrapping and the direction of the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/MessageBox.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

struct Seen {
    bool opened = false;
    QString title;
    QString text;
    bool hasIcon = true;
    QStringList buttons;
    bool okIsDefault = false;
};

Seen lookAt(QWidget* widget) {
    Seen seen;
    auto* box = qobject_cast<app::MessageDialog*>(widget);
    if (box == nullptr) return seen;
    seen.opened = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.hasIcon = box->iconLabel() != nullptr;
    for (const QPushButton* button : box->findChildren<QPushButton*>())
        seen.buttons << button->text();
    seen.okIsDefault = box->okButton()->isDefault();
    return seen;
}

TEST(MessageBoxTest, EveryWayOfDismissingTheBoxReturnsFromIt) {
    struct Way {
        const char* name;
        std::function<void(app::MessageDialog&)> dismiss;
    };
    const Way ways[] = {
        {"Esc", [](app::MessageDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
        {"Enter", [](app::MessageDialog& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"the button", [](app::MessageDialog& box) { box.okButton()->click(); }},
        {"the close box", [](app::MessageDialog& box) { box.close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Seen seen;
        bool stillOpen = false;
        app_test::whenModalOpens([&](QWidget* widget) {
            seen = lookAt(widget);
            if (auto* box = qobject_cast<app::MessageDialog*>(widget)) {
                way.dismiss(*box);
                stillOpen = box->isVisible();
                if (stillOpen) box->done(0);
            }
        });
        app::showMessageBox(utf8(app::texts::connectionProblem));

        ASSERT_TRUE(seen.opened);
        EXPECT_FALSE(stillOpen);
        EXPECT_EQ(seen.title, utf8(app::texts::applicationTitle));
        EXPECT_EQ(seen.text, utf8(app::texts::connectionProblem));
        EXPECT_FALSE(seen.hasIcon);
        EXPECT_EQ(seen.buttons, QStringList{"OK"});
        EXPECT_TRUE(seen.okIsDefault);
    }
}

TEST(MessageBoxTest, IsModalAndCentredOnTheScreen) {
    app::MessageDialog box(utf8(app::texts::downloadProblem));
    box.show();
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    const QPoint offset = box.frameGeometry().center() - box.screen()->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4);
}

// Draws `box`'s text and gives the leftmost and rightmost inked columns of its last line.
std::pair<int, int> lastLineInk(app::MessageDialog& box) {
    const QImage image = box.textWidget()->grab().toImage();
    const int lineHeight = box.textWidget()->fontMetrics().lineSpacing();
    int left = image.width(), right = -1;
    for (int y = std::max(0, image.height() - lineHeight); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

TEST(MessageBoxTest, ALongTextWrapsWithinHalfTheScreenAlignedToTheLeft) {
    QString text = utf8(app::texts::stoppedPartWay);
    for (int i = 0; i < 3; ++i) text += QLatin1Char(' ') + utf8(app::texts::stoppedPartWay);
    text += QStringLiteral(" X");  // a short last line
    app::MessageDialog box(text);
    box.show();
    QApplication::processEvents();

    const int half = box.screen()->geometry().width() / 2;
    const QWidget& shown = *box.textWidget();
    EXPECT_LE(shown.width(), half);
    EXPECT_GT(shown.width(), half * 3 / 4) << "the text fills the width before it wraps";
    EXPECT_GE(shown.height(), 3 * shown.fontMetrics().lineSpacing()) << "it grows in height";
    EXPECT_LE(box.width(), half + 60);

    const auto [left, right] = lastLineInk(box);
    ASSERT_GE(right, 0) << "the last line is drawn";
    EXPECT_LT(left, 4) << "the last line starts at the left edge";
    EXPECT_LT(right, shown.width() / 2) << "and leaves the rest of the line empty";
}

// Wrapped at any width, the ".." stays on the line of the sentence it ends, drawn at that
// sentence's end: to the left of its last word.
TEST(MessageBoxTest, TheDotsEndingASentenceStayWithIt) {
    const QString word = QString::fromUtf8("صحيحة");
    app::MessageText text(utf8(app::texts::stoppedPartWay), nullptr);
    int wrappedThere = 0;
    const int narrowest = text.fontMetrics().horizontalAdvance(word + QStringLiteral(" ..")) + 2;
    for (int width = 600; width >= narrowest; width -= 5) {
        SCOPED_TRACE(width);
        text.setWrapWidth(width);
        const QTextLayout& layout = text.layout();
        const int dots = static_cast<int>(layout.text().indexOf(QStringLiteral("..")));
        const int wordAt = static_cast<int>(layout.text().indexOf(word));
        ASSERT_GE(dots, 0);
        const QTextLine line = layout.lineForTextPosition(dots);
        const int lineEnd = line.textStart() + line.textLength();
        EXPECT_TRUE(wordAt >= line.textStart() && wordAt < lineEnd) << "the dots left their word";
        if (lineEnd < layout.text().size() && lineEnd <= dots + 4) ++wrappedThere;
        EXPECT_LT(line.cursorToX(dots + 2), line.cursorToX(wordAt + word.size()))
            << "the dots are drawn at the end of the Arabic sentence";
    }
    EXPECT_GT(wrappedThere, 0) << "no width broke the line after the dots";
}

TEST(MessageBoxTest, AShortTextGetsABoxJustWideEnoughForItsCaption) {
    app::MessageDialog box(QStringLiteral("OK?"));
    box.show();
    EXPECT_GE(box.width(), box.captionWidth());
    EXPECT_LT(box.width(), box.captionWidth() + 30);
    EXPECT_LT(box.width(), box.wrapWidth());
}

TEST(MessageBoxTest, HasOnlyACloseBoxAndComesBackWhenMinimised) {
    app::MessageDialog box(utf8(app::texts::updateCompleted));
    box.show();
    const Qt::WindowFlags flags = box.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    box.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(box.isMinimized());
    EXPECT_TRUE(box.isVisible());
}

// An error escaping a handler: the error box with the error's own text, then the program goes on.
TEST(ErrorBoxTest, AnErrorEscapingAHandlerIsShownAndTheProgramCarriesOn) {
    struct Case {
        const char* name;
        std::function<void()> raise;
    };
    const Case cases[] = {
        {"around a handler",
         [] { app::runGuarded([] { throw std::runtime_error("disk on fire"); }); }},
        {"around an event",
         [] {
             struct Throwing : QObject {
                 bool event(QEvent* event) override {
                     if (event->type() == QEvent::User) throw std::runtime_error("disk on fire");
                     return QObject::event(event);
                 }
             } receiver;
             QEvent event(QEvent::User);
             QCoreApplication::sendEvent(&receiver, &event);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Seen seen;
        bool iconShown = false;
        app_test::whenModalOpens([&](QWidget* widget) {
            seen = lookAt(widget);
            if (auto* box = qobject_cast<app::MessageDialog*>(widget)) {
                iconShown = box->iconLabel() != nullptr && !box->iconLabel()->pixmap().isNull();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        testCase.raise();
        EXPECT_TRUE(seen.opened);
        EXPECT_EQ(seen.title, utf8(app::texts::applicationTitle));
        EXPECT_EQ(seen.text, "disk on fire");
        EXPECT_TRUE(iconShown);
        EXPECT_EQ(seen.buttons, QStringList{"OK"});
    }
}

}  // namespace
