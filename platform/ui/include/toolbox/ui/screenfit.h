#pragma once
// Windows and hints stay on the screen they open on: a rectangle that would
// run past an edge of the screen's available area is moved back inside it,
// and shrunk only where it is larger than the area.
#include <QRect>

class QScreen;
class QWidget;

namespace toolbox::ui {

QRect fitInto(QRect rect, const QRect &area);
// The available area of the screen at `point`; of `fallback`'s screen (or the
// primary screen) when no screen holds the point.
QRect availableAreaAt(const QPoint &point, const QWidget *fallback = nullptr);
// Places a top-level window so that its frame starts at `at` as far as the
// screen at that point allows. frameExtra is what the frame adds to the
// window's size (unknown until a window manager has framed it).
void placeOnScreen(QWidget *window, const QPoint &at, const QSize &frameExtra = QSize(0, 0));

} // namespace toolbox::ui
