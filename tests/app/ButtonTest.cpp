// The update button's keys: Space, Enter and the keypad's Enter press it; other keys do not.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/SkinnedButton.h"

namespace {

TEST(ButtonTest, SpaceEnterAndKeypadEnterPressTheButton) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int clicks;
    };
    const Case cases[] = {
        {.name = "Space", .key = Qt::Key_Space, .modifiers = {}, .enabled = true, .clicks = 1},
        {.name = "Enter", .key = Qt::Key_Return, .modifiers = {}, .enabled = true, .clicks = 1},
        {.name = "keypad Enter",
         .key = Qt::Key_Enter,
         .modifiers = Qt::KeypadModifier,
         .enabled = true,
         .clicks = 1},
        {.name = "Ctrl+Enter",
         .key = Qt::Key_Return,
         .modifiers = Qt::ControlModifier,
         .enabled = true,
         .clicks = 0},
        {.name = "a letter", .key = Qt::Key_A, .modifiers = {}, .enabled = true, .clicks = 0},
        {.name = "Enter, disabled",
         .key = Qt::Key_Return,
         .modifiers = {},
         .enabled = false,
         .clicks = 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        app::SkinnedButton button(QStringLiteral("press"));
        button.setEnabled(testCase.enabled);
        button.show();
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::keyClick(&button, testCase.key, testCase.modifiers);
        EXPECT_EQ(clicked.count(), testCase.clicks);
    }
}

TEST(ButtonTest, AHeldEnterPressesOnce) {
    app::SkinnedButton button(QStringLiteral("press"));
    button.show();
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QKeyEvent first(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&button, &first);
    QCoreApplication::sendEvent(&button, &repeated);
    QCoreApplication::sendEvent(&button, &repeated);
    EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
