#include "toolbox/memo/plusgutter.h"

#include "toolbox/memo/plusmemo.h"

#include <QPaintEvent>
#include <QPainter>

namespace toolbox {

TPlusGutter::TPlusGutter(QWidget *parent) : QWidget(parent)
{
    m_color = palette().color(QPalette::Button); // clBtnFace
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlusGutter::setMemo(TPlusMemo *memo)
{
    if (m_memo == memo)
        return;
    disconnect(m_conn);
    m_memo = memo;
    if (memo)
        m_conn = connect(memo, &TPlusMemo::viewChanged, this, qOverload<>(&QWidget::update));
    update();
}

void TPlusGutter::setColor(const QColor &c)
{
    m_color = c;
    update();
}

void TPlusGutter::setFontColor(const QColor &c)
{
    m_fontColor = c;
    update();
}

QSize TPlusGutter::sizeHint() const { return QSize(41, 100); }

void TPlusGutter::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(e->rect(), m_color);
    if (!m_memo)
        return;
    // Our y of the memo's viewport top: the numbers stand level with the text.
    const QWidget *vp = m_memo->viewport();
    const int dy = mapFromGlobal(vp->mapToGlobal(QPoint(0, 0))).y();
    const int lh = m_memo->lineHeight();
    const int first = m_memo->firstVisibleLine();
    const int count = m_memo->displayLineCount();
    const int rows = m_memo->visibleLineCount();
    const int baseline = m_memo->lineAscent();
    const int clipTop = dy, clipBottom = dy + vp->height();
    p.setClipRect(QRect(0, clipTop, width(), clipBottom - clipTop) & e->rect());
    p.setFont(font());
    p.setPen(m_fontColor);
    const QFontMetrics fm(font());
    const int right = width() - 4;
    for (int r = 0; r < rows && first + r < count; ++r) {
        const int y = dy + r * lh;
        if (y > e->rect().bottom() || y + lh < e->rect().top())
            continue;
        const QString num = QString::number(first + r + 1);
        p.drawText(right - fm.horizontalAdvance(num), y + baseline, num);
    }
}

} // namespace toolbox
