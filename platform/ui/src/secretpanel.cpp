/*
 * A raised frame that, while active, hides its visible child widgets and scrolls m_lines upward
 * one pixel every 30 ms through step. Each step advances m_offset, and paintEvent draws the lines
 * starting m_offset pixels above the bottom edge. Deactivating stops the timer and shows again the
 * children it hid. A double click emits dblClicked.
 */
#include "toolbox/ui/secretpanel.h"

#include <QPainter>

namespace toolbox::ui {

TSecretPanel::TSecretPanel(QWidget *parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    m_timer.setInterval(30);
    connect(&m_timer, &QTimer::timeout, this, &TSecretPanel::step);
}

void TSecretPanel::setLines(const QStringList &lines)
{
    m_lines = lines;
    update();
}

int TSecretPanel::textHeight() const
{
    return int(m_lines.size()) * fontMetrics().lineSpacing();
}

void TSecretPanel::setActive(bool on)
{
    if (on == m_active)
        return;
    // The offset is reset on every switch, so each activation starts with the text below the
    // bottom edge.
    m_active = on;
    m_offset = 0;
    if (on) {
        m_hidden.clear();
        for (QObject *o : children()) {
            auto *w = qobject_cast<QWidget *>(o);
            // Only children visible at this moment are remembered, so any that were already hidden
            // stay hidden after deactivation.
            if (w && !w->isWindow() && !w->isHidden()) {
                m_hidden.push_back(w);
                w->hide();
            }
        }
        m_timer.start();
    } else {
        m_timer.stop();
        for (QWidget *w : m_hidden)
            w->show();
        m_hidden.clear();
    }
    update();
}

void TSecretPanel::step()
{
    // One full pass: the first line enters at the bottom, the last leaves at the top.
    const int loop = contentsRect().height() + textHeight();
    // For example, a 100 pixel high area with 5 lines of 20 pixels gives a loop of 300, and the
    // offset wraps to 0 after 299.
    m_offset = loop > 0 ? (m_offset + 1) % loop : 0;
    update();
}

void TSecretPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (!m_active)
        return;
    QPainter p(this);
    const QRect area = contentsRect();
    p.setClipRect(area);
    p.setPen(palette().color(QPalette::WindowText));
    const int lh = fontMetrics().lineSpacing();
    // At offset 0 the first line starts just below the bottom edge.
    int y = area.bottom() + 1 - m_offset;
    for (const QString &line : m_lines) {
        // Only lines that overlap the area are drawn. The clip rectangle trims any partial line.
        if (y + lh > area.top() && y < area.bottom())
            p.drawText(QRect(area.left() + 4, y, area.width() - 8, lh), Qt::AlignHCenter | Qt::AlignVCenter, line);
        y += lh;
    }
}

void TSecretPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    Q_EMIT dblClicked();
}

} // namespace toolbox::ui
