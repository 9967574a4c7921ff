/*
 * Draws the toolbar glyphs and the program icon with QPainter shapes on a fixed grid. GlyphPixmap
 * clears a square pixmap, scales the 18-unit grid to the pixel size and lets draw pick the shapes
 * for the glyph; GlyphIcon bundles two sizes of it. ProgramIcon draws its own picture on a 32-unit
 * grid at four sizes. The helpers page, arrow and floppy outline with whatever pen draw has set
 * and fill with their own brush.
 */
#include "glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace glyra {

namespace {

// The shared palette: kInk is the default outline colour, and the others are fills or accent
// strokes.
const QColor kInk(0x2c, 0x3e, 0x50);
const QColor kPaper(0xfb, 0xfb, 0xf8);
const QColor kBlue(0x3a, 0x86, 0xc8);
const QColor kGreen(0x2e, 0x9d, 0x5b);
const QColor kRed(0xc8, 0x3c, 0x32);
const QColor kYellow(0xf2, 0xc1, 0x4e);

// Fills with paper and outlines with the current pen; later shapes on the same painter keep the
// paper brush.
void page(QPainter &p, QRectF r)
{
    p.setBrush(kPaper);
    p.drawRect(r);
}

// The down arrow is the up arrow mirrored about y = 9: each point (x, y) becomes (x, 18 - y), so
// the tip at (9, 2.5) moves to (9, 15.5).
void arrow(QPainter &p, bool up)
{
    QPainterPath path;
    if (up) {
        path.moveTo(9, 2.5);
        path.lineTo(15.5, 9);
        path.lineTo(11.5, 9);
        path.lineTo(11.5, 15.5);
        path.lineTo(6.5, 15.5);
        path.lineTo(6.5, 9);
        path.lineTo(2.5, 9);
    } else {
        path.moveTo(9, 15.5);
        path.lineTo(15.5, 9);
        path.lineTo(11.5, 9);
        path.lineTo(11.5, 2.5);
        path.lineTo(6.5, 2.5);
        path.lineTo(6.5, 9);
        path.lineTo(2.5, 9);
    }
    path.closeSubpath();
    p.setBrush(kBlue);
    p.drawPath(path);
}

// A body with its top right corner cut off, a paper rectangle across the top and a larger one at
// the bottom.
void floppy(QPainter &p)
{
    QPainterPath body;
    body.moveTo(2.5, 2.5);
    body.lineTo(13, 2.5);
    body.lineTo(15.5, 5);
    body.lineTo(15.5, 15.5);
    body.lineTo(2.5, 15.5);
    body.closeSubpath();
    p.setBrush(kBlue);
    p.drawPath(body);
    p.setBrush(kPaper);
    p.drawRect(QRectF(5, 2.5, 7, 4.5));
    p.drawRect(QRectF(4.5, 10, 9, 5.5));
}

void draw(QPainter &p, Glyph glyph)
{
    // A 1.3-unit ink pen with round caps and joins is the default; cases that need another pen set
    // it after this.
    QPen pen(kInk, 1.3);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    switch (glyph) {
    case Glyph::Save:
        floppy(p);
        break;
    case Glyph::SaveAs:
        floppy(p);
        // A plain pen replaces the rounded one, so the pencil's outline uses Qt's default caps and
        // joins.
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(kYellow);
        {
            QPainterPath pencil;
            pencil.moveTo(10, 16.5);
            pencil.lineTo(10.5, 13.5);
            pencil.lineTo(16, 8);
            pencil.lineTo(18, 10);
            pencil.lineTo(12.5, 15.5);
            pencil.closeSubpath();
            p.drawPath(pencil);
        }
        break;
    case Glyph::Import: {
        QPainterPath folder;
        folder.moveTo(1.5, 5);
        folder.lineTo(6, 5);
        folder.lineTo(7.5, 6.5);
        folder.lineTo(16.5, 6.5);
        folder.lineTo(16.5, 15.5);
        folder.lineTo(1.5, 15.5);
        folder.closeSubpath();
        p.setBrush(kYellow);
        p.drawPath(folder);
        p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(9, 8.5), QPointF(9, 13.5));
        p.drawLine(QPointF(6.5, 11), QPointF(9, 13.5));
        p.drawLine(QPointF(11.5, 11), QPointF(9, 13.5));
        break;
    }
    case Glyph::Fit:
        page(p, QRectF(2.5, 2.5, 13, 13));
        p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Each tuple is a corner point and the inward direction. The three strokes from it form an
        // arrowhead whose tip is the corner; at (5, 5), for example, the strokes end at (7.5,
        // 7.5), (7.5, 5) and (5, 7.5).
        for (auto [x, y, dx, dy] : {std::array<double, 4>{5, 5, 1, 1}, {13, 5, -1, 1}, {5, 13, 1, -1}, {13, 13, -1, -1}}) {
            p.drawLine(QPointF(x, y), QPointF(x + 2.5 * dx, y + 2.5 * dy));
            p.drawLine(QPointF(x, y), QPointF(x + 2.5 * dx, y));
            p.drawLine(QPointF(x, y), QPointF(x, y + 2.5 * dy));
        }
        break;
    case Glyph::Up:
        arrow(p, true);
        break;
    case Glyph::Down:
        arrow(p, false);
        break;
    case Glyph::Add:
        p.setBrush(kGreen);
        p.drawEllipse(QRectF(2, 2, 14, 14));
        // A white cross over the green disc; Delete below uses the same disc in red, with its
        // strokes on the diagonals.
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 5.5), QPointF(9, 12.5));
        p.drawLine(QPointF(5.5, 9), QPointF(12.5, 9));
        break;
    case Glyph::Delete:
        p.setBrush(kRed);
        p.drawEllipse(QRectF(2, 2, 14, 14));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6.3, 6.3), QPointF(11.7, 11.7));
        p.drawLine(QPointF(11.7, 6.3), QPointF(6.3, 11.7));
        break;
    case Glyph::Rename:
        // A box with a blue stroke inside, crossed by an upright stroke that has short bars at y =
        // 3 and y = 15.
        page(p, QRectF(1.5, 5.5, 15, 7));
        p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 9), QPointF(9, 9));
        p.setPen(QPen(kInk, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(11.5, 3), QPointF(11.5, 15));
        p.drawLine(QPointF(10, 3), QPointF(13, 3));
        p.drawLine(QPointF(10, 15), QPointF(13, 15));
        break;
    case Glyph::Copy:
        // Two overlapping pages; the second is drawn last, so it covers the first and carries the
        // blue lines.
        page(p, QRectF(2.5, 2.5, 9, 11));
        page(p, QRectF(6.5, 5.5, 9, 11));
        p.setPen(QPen(kBlue, 1.2));
        p.drawLine(QPointF(8.5, 9), QPointF(13.5, 9));
        p.drawLine(QPointF(8.5, 11.5), QPointF(13.5, 11.5));
        p.drawLine(QPointF(8.5, 14), QPointF(12, 14));
        break;
    case Glyph::Paste:
        p.setBrush(kYellow);
        p.drawRoundedRect(QRectF(2.5, 3.5, 11, 13), 1.5, 1.5);
        p.setBrush(kInk);
        p.drawRect(QRectF(5.5, 2, 5, 3));
        page(p, QRectF(8.5, 7.5, 8, 9));
        p.setPen(QPen(kBlue, 1.2));
        p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 10.5));
        p.drawLine(QPointF(10.5, 13), QPointF(14.5, 13));
        break;
    case Glyph::LargeIcons:
        p.setBrush(kBlue);
        for (auto [x, y] : {std::pair{2.5, 2.5}, {10, 2.5}, {2.5, 10}, {10, 10}})
            p.drawRect(QRectF(x, y, 5.5, 5.5));
        break;
    case Glyph::SmallIcons:
        p.setBrush(kBlue);
        // Three rows of two columns: six small squares, each with a short line to its right.
        for (double y : {2.5, 7.5, 12.5})
            for (double x : {2.0, 10.0}) {
                p.setPen(QPen(kInk, 1.1));
                p.drawRect(QRectF(x, y, 3, 3));
                p.drawLine(QPointF(x + 4.5, y + 1.5), QPointF(x + 7, y + 1.5));
            }
        break;
    case Glyph::List:
        p.setBrush(kBlue);
        for (double y : {3.0, 8.0, 13.0}) {
            p.setPen(QPen(kInk, 1.1));
            p.drawRect(QRectF(2.5, y, 3, 3));
            p.drawLine(QPointF(7.5, y + 1.5), QPointF(15.5, y + 1.5));
        }
        break;
    case Glyph::Help: {
        p.setBrush(kBlue);
        p.drawEllipse(QRectF(2, 2, 14, 14));
        // A default font at an 11-pixel size; the painter's scale enlarges it with everything
        // else, so on a 36-pixel glyph the text is drawn twice as large.
        QFont f;
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 2, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Glyph::CheckOn:
    case Glyph::CheckOff:
        p.setBrush(kPaper);
        p.drawRect(QRectF(3.5, 3.5, 11, 11));
        // CheckOff stops at the empty box; only CheckOn adds the tick.
        if (glyph == Glyph::CheckOn) {
            p.setPen(QPen(kGreen, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(5.5, 9), QPointF(8, 11.5), QPointF(12.5, 6)}));
        }
        break;
    }
}

} // namespace

QPixmap GlyphPixmap(Glyph glyph, int size)
{
    // Filled transparent first, since a new QPixmap's contents are undefined.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The glyphs are drawn in 18-unit coordinates; size 36, for example, scales by 2, so the point
    // (9, 9) lands at pixel (18, 18).
    p.scale(size / 18.0, size / 18.0);
    draw(p, glyph);
    return pixmap;
}

QIcon GlyphIcon(Glyph glyph)
{
    QIcon icon;
    // An 18-pixel and a 36-pixel version, so QIcon can pick the larger one when more pixels are
    // asked for.
    for (int size : {18, 36})
        icon.addPixmap(GlyphPixmap(glyph, size));
    return icon;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The icon is laid out on a 32-unit grid; a 16-pixel icon scales by 0.5 and a 64-pixel one
        // by 2.
        p.scale(size / 32.0, size / 32.0);
        // A framed picture: sky, sun and hills, the catalogue's sign.
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(QColor(0xd9, 0xec, 0xfa));
        p.drawRoundedRect(QRectF(2.5, 4.5, 27, 23), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kYellow);
        p.drawEllipse(QRectF(20, 8, 6, 6));
        QPainterPath hills;
        hills.moveTo(3.5, 24);
        hills.lineTo(11, 14);
        hills.lineTo(17, 21);
        hills.lineTo(21, 17);
        hills.lineTo(28.5, 26);
        hills.lineTo(3.5, 26.5);
        hills.closeSubpath();
        p.setBrush(kGreen);
        p.drawPath(hills);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace glyra
