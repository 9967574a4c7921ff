/*
 * Draws line numbers next to a TPlusMemo, one for each display line the memo shows, level with the
 * memo's rows. setMemo links the memo's viewChanged signal to this strip, so every scroll,
 * relayout or change in line count re-fits the width and repaints. fitWidth re-measures only when
 * the digit count of the highest line number changes, or after a font change or a new base width
 * resets the fitted count. paintEvent reads the memo's first visible line, line height and ascent,
 * and maps the memo viewport's top into the gutter's own coordinates.
 */
#include "toolbox/memo/plusgutter.h"

#include "toolbox/memo/plusmemo.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace toolbox {

TPlusGutter::TPlusGutter(QWidget *parent) : QWidget(parent)
{
    m_color = palette().color(QPalette::Button); // clBtnFace
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(m_baseWidth);
}

namespace {
constexpr int kRightMargin = 4; // between the numbers and the memo
constexpr int kLeftMargin = 4;
} // namespace

void TPlusGutter::setBaseWidth(int pixels)
{
    m_baseWidth = std::max(0, pixels);
    // Zeroing the fitted digit count makes the next fitWidth measure again, even when the digit
    // count is unchanged.
    m_fittedDigits = 0;
    fitWidth();
}

void TPlusGutter::fitWidth()
{
    // An empty memo still counts as one line, so at least one digit's width is kept.
    const int count = m_memo ? std::max(1, m_memo->displayLineCount()) : 1;
    const QString largest = QString::number(count);
    // Only a change in the number of digits can change the width needed
    // (the widest number of n digits is about n figures wide).
    if (int(largest.size()) == m_fittedDigits && width() >= m_baseWidth)
        return;
    m_fittedDigits = int(largest.size());
    const QFontMetrics fm(font());
    int widest = 0;
    for (QChar c = QLatin1Char('0'); c <= QLatin1Char('9'); c = QChar(c.unicode() + 1))
        widest = std::max(widest, fm.horizontalAdvance(c));
    // For example, 1234 lines give 4 digits; if the widest figure is 8 px, that is 4 + 32 + 4 = 40
    // px, unless the base width is larger.
    const int needed = kLeftMargin + widest * m_fittedDigits + kRightMargin;
    const int w = std::max(m_baseWidth, needed);
    if (w != width() || minimumWidth() != w)
        setFixedWidth(w);
}

void TPlusGutter::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        m_fittedDigits = 0;
        fitWidth();
    }
}

void TPlusGutter::setMemo(TPlusMemo *memo)
{
    if (m_memo == memo)
        return;
    // Drops the link to the previous memo so that its signals no longer reach this gutter.
    disconnect(m_conn);
    m_memo = memo;
    if (memo)
        m_conn = connect(memo, &TPlusMemo::viewChanged, this, [this] {
            fitWidth();
            update();
        });
    fitWidth();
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

QSize TPlusGutter::sizeHint() const { return QSize(width(), 100); }

void TPlusGutter::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    p.fillRect(e->rect(), m_color);
    if (!m_memo)
        return;
    // Our y of the memo's viewport top: the numbers stand level with the text.
    const QWidget *vp = m_memo->viewport();
    // The viewport's top-left corner, mapped through global coordinates into this widget, gives
    // the y offset of the first text row here.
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
    const int right = width() - kRightMargin;
    // Stops at the memo's last line, so rows below the end of the text get no number.
    for (int r = 0; r < rows && first + r < count; ++r) {
        const int y = dy + r * lh;
        if (y > e->rect().bottom() || y + lh < e->rect().top())
            continue;
        const QString num = QString::number(first + r + 1);
        // The right edge of each number sits kRightMargin from the memo, so numbers of different
        // lengths line up on the right.
        p.drawText(right - fm.horizontalAdvance(num), y + baseline, num);
    }
}

} // namespace toolbox
