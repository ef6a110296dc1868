// What a screen reader is told, through Qt's accessibility interfaces: the main window, its
// banners and its button, and the message box with its message.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "tests/app/AppTest.h"
#include "tests/support/Files.h"

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

struct Expected {
    const char* name;
    QObject* object;
    QAccessible::Role role;
    QString accessibleName;
};

void expectAnnounced(const Expected& expected) {
    SCOPED_TRACE(expected.name);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(expected.object);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), expected.role);
    EXPECT_EQ(face->text(QAccessible::Name), expected.accessibleName);
}

TEST(AccessibilityTest, TheMainWindowItsBannersAndItsButtonAreNamed) {
    test_support::TemporaryFolder folder;
    app_test::Recorder recorder;
    app::MainWindow form(app_test::unreachableSite(folder.path()), recorder.services());
    const Expected cases[] = {
        {.name = "window",
         .object = &form,
         .role = QAccessible::Window,
         .accessibleName = utf8(app::texts::windowCaption)},
        {.name = "upper banner",
         .object = form.titleBanner,
         .role = QAccessible::Graphic,
         .accessibleName = utf8(app::texts::titleBannerName)},
        {.name = "lower banner",
         .object = form.contactBanner,
         .role = QAccessible::Graphic,
         .accessibleName = utf8(app::texts::contactBannerName)},
        {.name = "button",
         .object = form.updateButton,
         .role = QAccessible::Button,
         .accessibleName = utf8(app::texts::updateButtonCaption)},
        {.name = "progress bar",
         .object = form.updateProgress,
         .role = QAccessible::ProgressBar,
         .accessibleName = utf8(app::texts::progressName)},
    };
    for (const Expected& expected : cases) expectAnnounced(expected);
}

// The bar only shows: no action (a screen reader would offer Increase and Decrease for a value
// it can set), and the rows done read as its value.
TEST(AccessibilityTest, TheProgressBarOffersNoActions) {
    test_support::TemporaryFolder folder;
    app_test::Recorder recorder;
    app::MainWindow form(app_test::unreachableSite(folder.path()), recorder.services());
    form.updateProgress->setRange(0, 20);
    form.updateProgress->setValue(5);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(form.updateProgress);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->actionInterface(), nullptr);
    EXPECT_EQ(face->valueInterface(), nullptr);
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("5 / 20"));
}

TEST(AccessibilityTest, TheMessageBoxIsAnAlertThatCarriesItsMessage) {
    const QString message = utf8(app::texts::stoppedPartWay);
    app::MessageDialog box(message);
    box.show();
    const Expected cases[] = {
        {.name = "box",
         .object = &box,
         .role = QAccessible::AlertMessage,
         .accessibleName = utf8(app::texts::applicationTitle)},
        {.name = "message",
         .object = box.textWidget(),
         .role = QAccessible::StaticText,
         .accessibleName = message},
        {.name = "button",
         .object = box.okButton(),
         .role = QAccessible::Button,
         .accessibleName = QStringLiteral("OK")},
    };
    for (const Expected& expected : cases) expectAnnounced(expected);

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&box);
    EXPECT_EQ(face->text(QAccessible::Description), message);
    bool messageIsAChild = false;
    for (int i = 0; i < face->childCount(); ++i)
        messageIsAChild |= face->child(i)->object() == box.textWidget();
    EXPECT_TRUE(messageIsAChild) << "a reader walking the box reaches the message";
}

}  // namespace
