// Every message of the program, shown whole at the scale and font resolution this process was
// started with (tests/app/CMakeLists.txt runs it once per desktop setting): no word is cut off or
// elided, the lines break at word boundaries within half the screen, and the box is wide enough
// for its caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>

#include "app/MessageBox.h"
#include "app/Texts.h"

namespace {

struct Message {
    const char* name;
    QString text;
};

QString repeated(const char* text, int times) {
    QStringList copies;
    for (int i = 0; i < times; ++i) copies << QString::fromUtf8(text);
    return copies.join(QLatin1Char(' '));
}

class EveryMessage : public ::testing::TestWithParam<Message> {};

// The lines of the layout, joined, give the text back: nothing was left out.
// The laid-out lines joined, as the text reads: the no-break blank that keeps a sentence's dots
// with it as a blank, the marks that place and break them left out.
QString laidOutText(const QTextLayout& layout) {
    QString joined;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        joined += layout.text().mid(line.textStart(), line.textLength());
    }
    return joined.replace(QChar(0x00A0), QLatin1Char(' '))
        .remove(QChar(0x200F))
        .remove(QChar(0x200B));
}

// Whether some pixel of rows [top, bottom) of `image` (logical pixels) is dark.
bool inked(const QImage& image, qreal top, qreal bottom) {
    const qreal ratio = image.devicePixelRatio();
    for (int y = int(top * ratio); y < std::min(image.height(), int(bottom * ratio)); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

TEST_P(EveryMessage, ShowsWholeWithinTheBox) {
    const Message& message = GetParam();
    app::MessageDialog box(message.text);
    box.show();
    QApplication::processEvents();
    const app::MessageText& shown = *box.textWidget();
    const QTextLayout& layout = shown.layout();
    SCOPED_TRACE(testing::Message()
                 << "scale " << box.devicePixelRatioF() << ", " << shown.logicalDpiY() << " dpi");

    EXPECT_EQ(laidOutText(layout), message.text);
    ASSERT_GT(layout.lineCount(), 0);
    const QImage drawn = const_cast<app::MessageText&>(shown).grab().toImage();
    for (int i = 0; i < layout.lineCount(); ++i) {
        SCOPED_TRACE(i);
        const QTextLine line = layout.lineAt(i);
        EXPECT_LE(line.naturalTextWidth(), shown.width());
        EXPECT_LE(line.y() + line.height(), shown.height());
        EXPECT_TRUE(inked(drawn, line.y(), line.y() + line.height())) << "the line is drawn";
        if (i + 1 < layout.lineCount()) {
            const QChar last = layout.text().at(line.textStart() + line.textLength() - 1);
            EXPECT_TRUE(last == QLatin1Char(' ') || last == QChar(0x200B))
                << "the line breaks at a word boundary";
        }
    }

    EXPECT_TRUE(box.rect().contains(shown.geometry()));
    EXPECT_LE(shown.width(), box.wrapWidth());
    EXPECT_GE(box.width(), std::min(box.captionWidth(), box.wrapWidth()));
    EXPECT_TRUE(box.rect().contains(box.okButton()->geometry()));
}

const Message messages[] = {
    {"connection", QString::fromUtf8(app::texts::connectionProblem)},
    {"download", QString::fromUtf8(app::texts::downloadProblem)},
    {"completed", QString::fromUtf8(app::texts::updateCompleted)},
    {"load", QString::fromUtf8(app::texts::loadFailed)},
    {"stopped", QString::fromUtf8(app::texts::stoppedPartWay)},
    {"stoppedFourTimes", repeated(app::texts::stoppedPartWay, 4)},
};

INSTANTIATE_TEST_SUITE_P(Messages, EveryMessage, ::testing::ValuesIn(messages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
