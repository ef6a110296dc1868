#include "app/MessageBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "app/Placement.h"
#include "app/Texts.h"

namespace app {

MessageText::MessageText(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setFont(QApplication::font("QMessageBox"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    lay();
}

void MessageText::setWrapWidth(int width) {
    if (width == wrapWidth_) return;
    wrapWidth_ = width;
    lay();
}

namespace {

// The text as it is laid out: a run of dots that ends a sentence (written after a blank, before
// the next sentence's first word, as in "صحيحة ..يرجى") stays on the line of the word before
// it, and the line may break after it. Behind an Arabic word it is marked as right to left, so
// that it is drawn at that word's end of the line, not at the line's left edge.
QString forLayout(const QString& text) {
    static const QRegularExpression sentenceEnd(QStringLiteral("(\\S) (\\.{2,})(?=\\S)"));
    QString laid;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : sentenceEnd.globalMatch(text)) {
        const QChar before = match.captured(1).back();
        const bool rightToLeft =
            before.direction() == QChar::DirAL || before.direction() == QChar::DirR;
        laid += text.mid(from, match.capturedStart(0) - from) + match.captured(1) + QChar(0x00A0) +
                match.captured(2) +
                (rightToLeft ? QStringLiteral("\u200F\u200B") : QStringLiteral("\u200B"));
        from = match.capturedEnd(0);
    }
    return laid + text.mid(from);
}

}  // namespace

// Qt takes a paragraph's direction from its first strong letter, which would right-align an
// Arabic text; this one is always laid out left to right and aligned to the left. A word wider than
// the whole line is broken rather than cut off.
void MessageText::lay() {
    QTextOption option(Qt::AlignLeft | Qt::AlignAbsolute);
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_.setText(forLayout(text_));
    layout_.setFont(font());
    layout_.setTextOption(option);
    const qreal lineWidth = wrapWidth_ > 0 ? wrapWidth_ : std::numeric_limits<int>::max() / 2;
    qreal height = 0;
    qreal widest = 0;
    layout_.beginLayout();
    for (QTextLine line = layout_.createLine(); line.isValid(); line = layout_.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout_.endLayout();
    extent_ = QSize(int(std::ceil(widest)), int(std::ceil(height)))
                  .expandedTo(QSize(1, fontMetrics().height()));
    updateGeometry();
    update();
}

void MessageText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    layout_.draw(&painter, QPointF(0, 0));
}

void MessageText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) lay();
    QWidget::changeEvent(event);
}

MessageDialog::MessageDialog(const QString& text, Icon icon, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(texts::applicationTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setLayoutDirection(Qt::LeftToRight);

    auto* row = new QHBoxLayout;
    if (icon == Icon::Error) {
        icon_ = new QLabel(this);
        const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon_->setPixmap(style()
                             ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                             .pixmap(extent, extent));
        icon_->setAlignment(Qt::AlignTop);
        row->addWidget(icon_, 0, Qt::AlignTop);
    }
    text_ = new MessageText(text, this);
    row->addWidget(text_, 1);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    buttons->setCenterButtons(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
    column->setSizeConstraint(QLayout::SetFixedSize);
    fitToScreen();
    placeAtCentre(*this);
}

QString MessageDialog::text() const {
    return text_->text();
}

int MessageDialog::wrapWidth() const {
    const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    return shown != nullptr ? shown->geometry().width() / 2 : 400;
}

// Window managers draw captions in a bold font somewhat larger than the dialog's, beside the
// window's icon and the close box, each about two lines high.
int MessageDialog::captionWidth() const {
    QFont caption = text_->font();
    caption.setPointSizeF(caption.pointSizeF() * 1.25);
    caption.setBold(true);
    const QFontMetrics metrics(caption);
    return metrics.horizontalAdvance(windowTitle()) + 5 * metrics.height();
}

// The text wraps within half the screen; the box is at least as wide as its caption needs, within
// that same width.
void MessageDialog::fitToScreen() {
    const int wrap = wrapWidth();
    text_->setWrapWidth(wrap);
    const QMargins margins = layout()->contentsMargins();
    const int besideText = margins.left() + margins.right() +
                           (icon_ != nullptr ? icon_->sizeHint().width() + layout()->spacing() : 0);
    text_->setMinimumWidth(std::clamp(captionWidth() - besideText, 0, wrap));
    adjustSize();
}

void MessageDialog::showEvent(QShowEvent* event) {
    fitToScreen();
    QDialog::showEvent(event);
}

// The box has no minimise box, but some window managers offer minimising anyway; a minimised box
// would leave the main window blocked with nothing to dismiss.
void MessageDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
        });
    }
}

void showMessageBox(const QString& text) {
    MessageDialog box(text);
    box.exec();
}

void showErrorBox(const QString& text) {
    MessageDialog box(text, MessageDialog::Icon::Error);
    box.exec();
}

void runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        showErrorBox(QString::fromUtf8(error.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("An unexpected error occurred."));
    }
}

}  // namespace app
