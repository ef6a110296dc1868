#include "app/SkinnedButton.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

struct Face {
    QColor top;
    QColor bottom;
    QColor border;
};

Face faceFor(bool enabled, bool pressed, bool hovered) {
    if (!enabled)
        return {QColor(0xf2, 0xf2, 0xf2), QColor(0xdc, 0xdc, 0xdc), QColor(0xb4, 0xb4, 0xb4)};
    if (pressed)
        return {QColor(0xc9, 0xd9, 0xe8), QColor(0xe4, 0xee, 0xf6), QColor(0x3b, 0x6e, 0x9e)};
    if (hovered)
        return {QColor(0xff, 0xff, 0xff), QColor(0xdd, 0xea, 0xf6), QColor(0x4f, 0x8a, 0xc0)};
    return {QColor(0xfd, 0xfd, 0xfd), QColor(0xe1, 0xe5, 0xea), QColor(0x8a, 0x96, 0xa3)};
}

}  // namespace

SkinnedButton::SkinnedButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    setLayoutDirection(Qt::LeftToRight);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

void SkinnedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool pressed = isDown() || isChecked();
    const Face face = faceFor(isEnabled(), pressed, hovered_ && isEnabled());

    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(outline, 6, 6);
    QLinearGradient fill(outline.topLeft(), outline.bottomLeft());
    fill.setColorAt(0, face.top);
    fill.setColorAt(1, face.bottom);
    painter.fillPath(path, fill);
    painter.setPen(QPen(face.border, 1));
    painter.drawPath(path);

    if (hasFocus()) {
        painter.setPen(QPen(face.border, 1, Qt::DotLine));
        painter.drawRoundedRect(outline.adjusted(3, 3, -3, -3), 4, 4);
    }

    const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);
    const QColor captionColour = isEnabled()
                                     ? palette().color(QPalette::ButtonText)
                                     : palette().color(QPalette::Disabled, QPalette::ButtonText);
    painter.setPen(captionColour);
    painter.setFont(font());
    painter.drawText(rect().translated(shift), captionFlags, text());
}

// A push button outside a dialog takes only Space; the platform's buttons take Enter as well.
void SkinnedButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void SkinnedButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void SkinnedButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

}  // namespace app
