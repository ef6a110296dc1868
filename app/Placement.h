// Where the program's windows open: the frame, title bar included, centred in the screen's
// available area (the screen without its panels). A frame larger than that area is made to fit
// it, so the title bar and its close box are never off screen, at any scale; one cut in height is
// widened by a scroll bar, as its content then scrolls.
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace app {

// The frame of size `frame` placed in `available`: centred, and cut to the area where it is larger.
QRect placedFrame(QSize frame, const QRect& available);

// Places `window`, a top-level widget about to be shown, on the screen it opens on, by its frame
// as far as it is known. Once the window manager has framed the shown window it is placed again
// with the real frame, unless the user has moved it by then.
void placeAtCentre(QWidget& window);

}  // namespace app
