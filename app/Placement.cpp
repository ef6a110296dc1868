#include "app/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace app {

namespace {

// How long after showing the window manager's frame is waited for.
constexpr int framingWindowMs = 2000;

QMargins frameMargins(const QWidget& window) {
    const QWindow* native = window.windowHandle();
    return native != nullptr ? native->frameMargins() : QMargins();
}

QRect availableArea(const QWidget& window) {
    const QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Puts the frame where placedFrame says, the client area of size `wanted` inside it; returns the
// frame's place. A window cut in height scrolls, so it is given the width of the vertical scroll
// bar as well, and needs no horizontal one; always from the size it wants, not the one an earlier
// placing gave it, so that the bar's width is added once.
QRect place(QWidget& window, QSize wanted, const QMargins& margins) {
    const QRect available = availableArea(window);
    if (available.isEmpty()) return window.frameGeometry();
    QSize frame = wanted.grownBy(margins);
    if (frame.height() > available.height())
        frame.rwidth() += window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
    const QRect placed = placedFrame(frame, available);
    if (placed.size() != frame) window.resize(placed.size().shrunkBy(margins));
    // A window's position is that of its frame.
    window.move(placed.topLeft());
    return placed;
}

// Watches the shown window until its frame is known, then places it again by that frame.
class Reframer : public QObject {
  public:
    Reframer(QWidget& window, QSize wanted, QMargins assumed)
        : QObject(&window), window_(window), wanted_(wanted), assumed_(assumed) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (placed_.isValid()) break;
                assumed_ = frameMargins(window_);
                placed_ = place(window_, wanted_, assumed_);
                // Not every window manager's framing moves the client, so it is also looked for.
                connect(&poll_, &QTimer::timeout, this, [this] { reframe(); });
                poll_.start(50);
                QTimer::singleShot(framingWindowMs, this, [this] { deleteLater(); });
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (placed_.isValid()) reframe();
                break;
            default:
                break;
        }
        return false;
    }

  private:
    // The frame came late, or differs from what was assumed; a frame the user dragged is kept.
    void reframe() {
        const QMargins margins = frameMargins(window_);
        if (margins == assumed_) return;
        const QRect frame = window_.frameGeometry();
        const bool movedByUser = (frame.topLeft() - placed_.topLeft()).manhattanLength() >
                                 margins.left() + margins.top() + 2;
        if (movedByUser) return;
        assumed_ = margins;
        placed_ = place(window_, wanted_, margins);
    }

    QWidget& window_;
    QSize wanted_;
    QMargins assumed_;
    QRect placed_;
    QTimer poll_;
};

}  // namespace

QRect placedFrame(QSize frame, const QRect& available) {
    const QSize size = frame.boundedTo(available.size());
    QRect placed(QPoint(), size);
    placed.moveCenter(available.center());
    placed.moveTopLeft(
        QPoint(std::max(placed.left(), available.left()), std::max(placed.top(), available.top())));
    return placed;
}

void placeAtCentre(QWidget& window) {
    const QMargins known = frameMargins(window);
    const QSize wanted = window.size();
    place(window, wanted, known);
    new Reframer(window, wanted, known);
}

}  // namespace app
