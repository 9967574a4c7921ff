/*
 * A QLabel shown as an underlined link with a hand cursor. It emits clicked on a left-button
 * release inside it, or on Space, Return or Enter once it has keyboard focus through Tab. Its text
 * colour is copied from palette role m_role into WindowText, and is copied again when the role or
 * the style changes.
 */
#include "toolbox/ui/linklabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace toolbox::ui {

LinkLabel::LinkLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    applyColor();
}

void LinkLabel::setColorRole(QPalette::ColorRole role)
{
    m_role = role;
    applyColor();
}

void LinkLabel::applyColor()
{
    QPalette p = palette();
    // QLabel draws its text with WindowText, so the chosen role's colour is copied there.
    p.setColor(QPalette::WindowText, p.color(m_role));
    setPalette(p);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the label counts, so pressing and dragging off it does not click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void LinkLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // After a style change the palette may hold new colours, so the role is copied again.
    if (event->type() == QEvent::StyleChange)
        applyColor();
}

} // namespace toolbox::ui
