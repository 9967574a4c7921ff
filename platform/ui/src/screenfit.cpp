/*
 * Helpers that keep a window within the usable area of a screen. fitInto first shrinks a rectangle
 * to the area and then shifts it inside. availableAreaAt picks a screen's available geometry.
 * placeOnScreen combines the two to resize and move a window.
 */
#include "toolbox/ui/screenfit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace toolbox::ui {

// An invalid area returns the rectangle unchanged. For example, 500x400 at (100,100) in a 400x300
// area at (0,0) shrinks to 400x300 and is shifted to (0,0).
QRect fitInto(QRect rect, const QRect &area)
{
    if (!area.isValid())
        return rect;
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

QRect availableAreaAt(const QPoint &point, const QWidget *fallback)
{
    // Tries the screen under the point, then the fallback widget's screen, then the primary
    // screen. If none is found, the empty rectangle makes fitInto do nothing.
    const QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen && fallback)
        screen = fallback->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void placeOnScreen(QWidget *window, const QPoint &at, const QSize &frameExtra)
{
    // frameExtra is added, so the window frame also fits, and it is subtracted again before
    // resizing the client area.
    const QRect wanted(at, window->size() + frameExtra);
    const QRect placed = fitInto(wanted, availableAreaAt(at, window->parentWidget()));
    if (placed.size() != wanted.size())
        window->resize(placed.size() - frameExtra);
    window->move(placed.topLeft());
}

} // namespace toolbox::ui
