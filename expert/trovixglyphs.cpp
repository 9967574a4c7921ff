/*
 * Draws the expert's small pictures by hand with QPainter onto transparent pixmaps, and picks the
 * font its windows were laid out for. Every glyph goes through draw on a 16 by 16 pixmap, where
 * sheet and textLines give the file-like pictures one shared folded page and the same grey text
 * strokes. ProductPixmap reuses the sheet at one and a half times the size on 32 by 32 and adds a
 * magnifier on top. The colour constants are shared by every picture.
 */
#include "trovixglyphs.h"

#include <QFontInfo>
#include <QPainter>
#include <QPainterPath>

namespace trovix {

namespace {

const QColor kOutline(48, 48, 48);
const QColor kPaper(255, 255, 255);
const QColor kFold(208, 208, 208);
const QColor kText(128, 128, 128);
const QColor kYellow(255, 224, 96);
const QColor kBlue(40, 96, 176);
const QColor kGlass(200, 228, 255);
const QColor kRed(192, 40, 40);

// A sheet with a folded top-right corner inside the rectangle.
void sheet(QPainter &p, QRectF r, const QColor &paper)
{
    // The cut corner is 35% of the width: for a 9-wide sheet the fold is 3.15, so the top edge
    // stops 3.15 short of the right edge and the right edge starts 3.15 below the top.
    const qreal fold = r.width() * 0.35;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(paper);
    p.drawPath(path);
    // The fold triangle is painted after the page, with the outline pen still set, so it covers
    // the paper's corner and gets its own border.
    p.setBrush(kFold);
    p.drawPolygon(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                             QPointF(r.right(), r.top() + fold)}));
}

// Draws count horizontal strokes 2 pixels apart, the i-th widths[i] long from left; widths must
// hold at least count entries. The grey pen stays set afterwards.
void textLines(QPainter &p, qreal left, qreal top, const int *widths, int count)
{
    p.setPen(QPen(kText, 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + 2 * i), QPointF(left + widths[i], top + 2 * i));
}

void draw(QPainter &p, TGlyph glyph)
{
    // Coordinates assume an untransformed 16 by 16 surface; only Search and Close switch on
    // antialiasing, for their round shapes.
    switch (glyph) {
    case TGlyph::ClosedFile: {
        // The sheet spans x 3.5 to 12.5 and y 1.5 to 14.5; its four strokes lie at y 6.5, 8.5,
        // 10.5 and 12.5.
        sheet(p, QRectF(3.5, 1.5, 9, 13), kPaper);
        const int w[] = {4, 5, 3, 5};
        textLines(p, 5.5, 6.5, w, 4);
        break;
    }
    case TGlyph::OpenFile: {
        // The sheet with its matches marked.
        sheet(p, QRectF(3.5, 1.5, 9, 13), kPaper);
        // The yellow band from y 8 to 11 is drawn before the strokes, so the strokes at 8.5 and
        // 10.5 show on top of it.
        p.setPen(Qt::NoPen);
        p.setBrush(kYellow);
        p.drawRect(QRectF(5, 8, 6, 3));
        const int w[] = {4, 6, 5, 4};
        textLines(p, 5.5, 6.5, w, 4);
        break;
    }
    case TGlyph::Line: {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kYellow);
        p.drawRect(QRectF(2.5, 5.5, 11, 5));
        p.drawLine(QPointF(5.5, 8), QPointF(11.5, 8));
        break;
    }
    case TGlyph::Search: {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(kGlass);
        p.drawEllipse(QRectF(1.5, 1.5, 8.5, 8.5));
        // The lens centre is at 5.75 with radius 4.25; the handle starts just outside the rim and
        // its round cap reaches back 1.5 pixels to meet it.
        p.setPen(QPen(kOutline, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        break;
    }
    case TGlyph::Close: {
        p.setRenderHint(QPainter::Antialiasing);
        // The same cross is drawn twice, 4 wide in the outline colour and then 2 wide in red,
        // leaving a dark border of one pixel each side of the red.
        p.setPen(QPen(kOutline, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    case TGlyph::Properties: {
        sheet(p, QRectF(2.5, 1.5, 10, 13), kPaper);
        p.setPen(QPen(kOutline, 1));
        // Three boxes 3 pixels apart, only the first filled blue; the pen is switched back to the
        // outline at the end of each round because the next box needs it.
        for (int i = 0; i < 3; ++i) {
            p.setBrush(i == 0 ? kBlue : kPaper);
            p.drawRect(QRectF(4.5, 5.5 + 3 * i, 2, 2));
            p.setPen(QPen(kText, 1));
            p.drawLine(QPointF(8.5, 6.5 + 3 * i), QPointF(10.5, 6.5 + 3 * i));
            p.setPen(QPen(kOutline, 1));
        }
        break;
    }
    case TGlyph::Alias: {
        // A label tag pointing at a sheet.
        sheet(p, QRectF(6.5, 1.5, 8, 11), kPaper);
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kYellow);
        p.drawPolygon(QPolygonF({QPointF(0.5, 8.5), QPointF(3.5, 5.5), QPointF(9.5, 5.5), QPointF(9.5, 11.5),
                                 QPointF(3.5, 11.5)}));
        p.setBrush(kOutline);
        p.drawRect(QRectF(3.5, 8, 1, 1));
        break;
    }
    }
}

} // namespace

QFont DesignFont(int pixels, bool bold)
{
    QFont f;
    // Qt tries the families in the listed order; QFontInfo reports the one actually matched.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    f.setPixelSize(pixels);
    f.setBold(bold);
    // The bitmap font is narrower than any outline font of its height: a
    // stand-in a size smaller keeps the texts within the designed widths.
    if (QFontInfo(f).family() != QStringLiteral("MS Sans Serif"))
        f.setPixelSize(qMax(8, qRound(pixels * 0.92)));
    return f;
}

QPixmap GlyphPixmap(TGlyph glyph)
{
    QPixmap pm(16, 16);
    // A new QPixmap holds undefined pixels, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p, glyph);
    return pm;
}

QIcon GlyphIcon(TGlyph glyph)
{
    // A single 16-pixel image; QIcon scales it for other sizes.
    return QIcon(GlyphPixmap(glyph));
}

QPixmap ProductPixmap()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Translate then scale: the sheet at (1.5, 1.5) sized 12 by 16 lands at (4.25, 3.25) sized 18
    // by 24, and its strokes scale with it.
    p.translate(2, 1);
    p.scale(1.5, 1.5);
    sheet(p, QRectF(1.5, 1.5, 12, 16), kPaper);
    const int w[] = {6, 8, 5, 7, 6};
    textLines(p, 3.5, 7.5, w, 5);
    // The magnifier is drawn in plain device pixels, over the sheet's lower right.
    p.resetTransform();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kOutline, 1.5));
    p.setBrush(kGlass);
    p.drawEllipse(QRectF(13.5, 13.5, 11, 11));
    p.setPen(QPen(kOutline, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(23, 23), QPointF(29, 29));
    return pm;
}

} // namespace trovix
