/*
 * Draws the toolbar and menu glyphs at run time with QPainter, so the program needs no image files
 * for them. glyphs() builds, on its first call, a map from an action's object name to a drawing
 * function; every function paints on a 16 by 16 logical canvas with the shared palette and the
 * small helpers below. toolbarIcon looks a name up and has render paint the function four times:
 * at scale 1 and 2, each in a normal and a faded disabled form. render sets a 1-unit ink pen
 * before each call, so a glyph that changes the pen keeps a copy and restores it wherever later
 * shapes still need the outline.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace tessaro {

namespace {

// Palette shared by all glyphs.
const QColor kInk(0x33, 0x3b, 0x47);
const QColor kPaper(0xfc, 0xfc, 0xfa);
const QColor kBlue(0x2f, 0x6f, 0xc0);
const QColor kLightBlue(0xb9, 0xd4, 0xf2);
const QColor kYellow(0xf2, 0xc9, 0x4c);
const QColor kRed(0xc8, 0x35, 0x2e);
const QColor kGreen(0x3f, 0x9a, 0x4a);
const QColor kGrey(0xa8, 0xae, 0xb6);

using Painter = std::function<void(QPainter &)>;

// A sheet with its top-right corner cut off by `fold` units, then two lines for the fold's inner
// edges. With r = (3.5, 1.5, 9, 13) right() is 12.5, so the cut runs from (8.5, 1.5) to (12.5,
// 5.5). The outline uses whatever pen the caller has set.
void page(QPainter &p, QRectF r)
{
    QPainterPath path;
    const qreal fold = 4;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(kPaper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// n grey lines standing for text, step units apart. EditCopy1 passes y 8 and n 3, giving lines at
// 8, 10.5 and 13. The caller's pen is put back afterwards, because following shapes rely on it.
void textLines(QPainter &p, qreal x1, qreal x2, qreal y, int n, qreal step = 2.5)
{
    QPen old = p.pen();
    p.setPen(QPen(kGrey, 1));
    for (int i = 0; i < n; ++i)
        p.drawLine(QPointF(x1, y + i * step), QPointF(x2, y + i * step));
    p.setPen(old);
}

// Coordinates end in .5 so that the 1-unit outline falls on pixel centres and stays sharp with
// antialiasing at scale 1.
void window(QPainter &p)
{
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    // The title bar is drawn over the top of the frame, 2.5 units high, so it ends at y 5; the
    // gutter and toolbar glyphs place their shapes below that.
    p.setBrush(kBlue);
    p.drawRect(QRectF(1.5, 2.5, 13, 2.5));
}

// The lens is a circle of radius r around c. The handle starts 0.72 r along each axis, just past
// the rim, since r / sqrt(2) is about 0.707 r, and reaches 1.75 r. For actEditFind, c = (6.5, 6.5)
// and r = 4.5 give a handle from (9.74, 9.74) to (14.375, 14.375).
void magnifier(QPainter &p, QPointF c, qreal r)
{
    p.setBrush(kLightBlue);
    p.drawEllipse(c, r, r);
    QPen old = p.pen();
    p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(r * 0.72, r * 0.72), c + QPointF(r * 1.75, r * 1.75));
    p.setPen(old);
}

// A curved shaft with a triangular head, pointing left for undo and right for redo. The two
// branches mirror each other about x 8: 13 and 3, 4.5 and 11.5, 1.5 and 14.5.
void arrowCurve(QPainter &p, bool left)
{
    QPainterPath path;
    if (left) {
        path.moveTo(13, 12.5);
        path.cubicTo(13, 6, 9, 5, 4.5, 5.5);
    } else {
        path.moveTo(3, 12.5);
        path.cubicTo(3, 6, 7, 5, 11.5, 5.5);
    }
    QPen old = p.pen();
    p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    // The head is drawn without a pen, so it is a single flat blue triangle with no ink edge over
    // the end of the shaft.
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    QPolygonF head;
    if (left)
        head << QPointF(1.5, 5.5) << QPointF(6, 1.5) << QPointF(6, 9.5);
    else
        head << QPointF(14.5, 5.5) << QPointF(10, 1.5) << QPointF(10, 9.5);
    p.drawPolygon(head);
    p.setPen(old);
}

// A red X whose arms reach r units from c along each diagonal; actEditDelete uses r 5, spanning 3
// to 13, and actCancelPrint overlays r 3 on the printer's lower right.
void cross(QPainter &p, QPointF c, qreal r)
{
    QPen old = p.pen();
    p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    p.setPen(old);
}

void printer(QPainter &p)
{
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
    // The status light is drawn without an outline; this leaves the pen empty, so callers that
    // draw after printer() set their own pen first.
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawRect(QRectF(11.5, 8, 1.5, 1.5));
}

// Blue body, a paper-coloured shutter at the top and a grey label at the bottom, each drawn over
// the one before.
void floppy(QPainter &p)
{
    p.setBrush(kBlue);
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4, 1.5, 8, 5));
    p.setBrush(kGrey);
    p.drawRect(QRectF(4, 9.5, 8, 5));
}

// The map is a function-local static, built once on first use. Keys must equal the actions' object
// names exactly, case included; any other name has no entry, and toolbarIcon then returns an empty
// icon.
const std::map<QString, Painter> &glyphs()
{
    static const std::map<QString, Painter> m = {
        {QStringLiteral("FileNew1"), [](QPainter &p) { page(p, QRectF(3.5, 1.5, 9, 13)); }},
        {QStringLiteral("FileOpen1"),
         [](QPainter &p) {
             // The darker back of the folder first, then the lighter front flap as a slanted
             // quadrilateral drawn over it.
             p.setBrush(kYellow.darker(115));
             p.drawRect(QRectF(1.5, 3.5, 11, 10));
             QPolygonF front;
             front << QPointF(3.5, 6.5) << QPointF(15, 6.5) << QPointF(12.5, 13.5) << QPointF(1.5, 13.5);
             p.setBrush(kYellow);
             p.drawPolygon(front);
         }},
        {QStringLiteral("FileSave1"), [](QPainter &p) { floppy(p); }},
        {QStringLiteral("FileSaveAs1"),
         [](QPainter &p) {
             p.save();
             // Scaling to 0.8 between save and restore shrinks the floppy to about 1.2 to 11.6
             // units and leaves the lower right free. The pencil is then drawn at full scale.
             p.scale(0.8, 0.8);
             floppy(p);
             p.restore();
             QPen old = p.pen();
             p.setPen(QPen(kInk, 1));
             p.setBrush(kYellow);
             QPolygonF pencil;
             pencil << QPointF(9, 15) << QPointF(9.5, 12.5) << QPointF(14, 8) << QPointF(15.5, 9.5)
                    << QPointF(11, 14);
             p.drawPolygon(pencil);
             p.setPen(old);
         }},
        {QStringLiteral("actFilePrint"), [](QPainter &p) { printer(p); }},
        {QStringLiteral("actCancelPrint"),
         [](QPainter &p) {
             printer(p);
             cross(p, QPointF(11.5, 11.5), 3);
         }},
        {QStringLiteral("FileExit1"),
         [](QPainter &p) {
             p.setBrush(kGrey);
             p.drawRect(QRectF(2.5, 1.5, 7, 13));
             p.setBrush(kPaper);
             QPolygonF door;
             door << QPointF(2.5, 1.5) << QPointF(7.5, 3) << QPointF(7.5, 15.5) << QPointF(2.5, 14.5);
             p.drawPolygon(door);
             QPen old = p.pen();
             p.setPen(QPen(kRed, 2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(9.5, 8), QPointF(14.5, 8));
             p.drawLine(QPointF(12.5, 5.5), QPointF(14.5, 8));
             p.drawLine(QPointF(12.5, 10.5), QPointF(14.5, 8));
             p.setPen(old);
         }},
        {QStringLiteral("actEditUndo"), [](QPainter &p) { arrowCurve(p, true); }},
        {QStringLiteral("actEditRedo"), [](QPainter &p) { arrowCurve(p, false); }},
        {QStringLiteral("EditCut1"),
         [](QPainter &p) {
             QPen old = p.pen();
             p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(5, 1.5), QPointF(10.5, 10));
             p.drawLine(QPointF(11, 1.5), QPointF(5.5, 10));
             // The finger rings are drawn with no brush, so they stay hollow and the blades show
             // through them.
             p.setPen(QPen(kRed, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(4.5, 12), 2.5, 2.5);
             p.drawEllipse(QPointF(11.5, 12), 2.5, 2.5);
             p.setPen(old);
         }},
        {QStringLiteral("EditCopy1"),
         [](QPainter &p) {
             page(p, QRectF(1.5, 1.5, 8, 10));
             // The second page is drawn after the first, so it covers it and reads as the front
             // copy; the text lines go on that front page.
             page(p, QRectF(6.5, 4.5, 8, 10));
             textLines(p, 8, 12.5, 8, 3);
         }},
        {QStringLiteral("EditPaste1"),
         [](QPainter &p) {
             p.setBrush(kYellow.darker(120));
             p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
             p.setBrush(kGrey);
             p.drawRect(QRectF(4, 1.5, 5, 2.5));
             page(p, QRectF(7.5, 6.5, 7, 8));
         }},
        {QStringLiteral("actEditDelete"), [](QPainter &p) { cross(p, QPointF(8, 8), 5); }},
        {QStringLiteral("actEditSelectAll"),
         [](QPainter &p) {
             QPen old = p.pen();
             // A dashed blue frame filled light blue stands for the selection; the three lines
             // inside it are 3 units apart, at y 5, 8 and 11.
             p.setPen(QPen(kBlue, 1, Qt::DashLine));
             p.setBrush(kLightBlue);
             p.drawRect(QRectF(1.5, 1.5, 13, 13));
             p.setPen(old);
             textLines(p, 4, 12, 5, 3, 3);
         }},
        {QStringLiteral("actInsert"),
         [](QPainter &p) {
             p.setBrush(kPaper);
             p.drawRect(QRectF(1.5, 3.5, 13, 9));
             QPen old = p.pen();
             p.setPen(QPen(kBlue, 1.6));
             // An I-beam: the upright from y 5 to 11, with short serifs across its two ends.
             p.drawLine(QPointF(8, 5), QPointF(8, 11));
             p.drawLine(QPointF(6.5, 5), QPointF(9.5, 5));
             p.drawLine(QPointF(6.5, 11), QPointF(9.5, 11));
             p.setPen(old);
         }},
        {QStringLiteral("actToolsInsertDateTime"),
         [](QPainter &p) {
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             QPen old = p.pen();
             p.setPen(QPen(kInk, 1.4, Qt::SolidLine, Qt::RoundCap));
             // Short ink hand pointing up, longer red hand pointing to the lower right.
             p.drawLine(QPointF(8, 8), QPointF(8, 4));
             p.setPen(QPen(kRed, 1.4, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
             p.setPen(old);
         }},
        {QStringLiteral("actEditFind"), [](QPainter &p) { magnifier(p, QPointF(6.5, 6.5), 4.5); }},
        {QStringLiteral("actEditFindNext"),
         [](QPainter &p) {
             // The lens is smaller and moved up and to the left, leaving the lower right free for
             // the green arrow.
             magnifier(p, QPointF(5.5, 5.5), 4);
             QPen old = p.pen();
             p.setPen(QPen(kGreen, 1.8, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(10, 13), QPointF(15, 13));
             p.drawLine(QPointF(12.5, 10.5), QPointF(15, 13));
             p.drawLine(QPointF(12.5, 15.5), QPointF(15, 13));
             p.setPen(old);
         }},
        {QStringLiteral("actEditGoToLine"),
         [](QPainter &p) {
             p.setBrush(kPaper);
             p.drawRect(QRectF(5.5, 1.5, 9, 13));
             QPen old = p.pen();
             p.setPen(QPen(kGrey, 1));
             // The grey lines skip y 7.5, where the red arrow marks the target line.
             for (double y : {4.5, 10.5, 12.5})
                 p.drawLine(QPointF(7.5, y), QPointF(12.5, y));
             p.setPen(QPen(kRed, 1.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(1, 7.5), QPointF(12.5, 7.5));
             p.drawLine(QPointF(10, 5.5), QPointF(12.5, 7.5));
             p.drawLine(QPointF(10, 9.5), QPointF(12.5, 7.5));
             p.setPen(old);
         }},
        {QStringLiteral("actViewToolbar"),
         [](QPainter &p) {
             window(p);
             p.setBrush(kGrey);
             // Three button squares, 3.5 units apart, at x 3, 6.5 and 10, just below the title
             // bar.
             for (int i = 0; i < 3; ++i)
                 p.drawRect(QRectF(3 + i * 3.5, 6, 2.5, 2.5));
         }},
        {QStringLiteral("actViewStatusBar"),
         [](QPainter &p) {
             window(p);
             p.setBrush(kGrey);
             // The bar sits at the bottom of the window frame, from y 11 to its edge at 13.5.
             p.drawRect(QRectF(1.5, 11, 13, 2.5));
         }},
        {QStringLiteral("actViewGutter"),
         [](QPainter &p) {
             window(p);
             p.setBrush(kGrey);
             // The gutter strip runs from the left edge of the frame down from the title bar's
             // lower edge at y 5; the text lines start to its right.
             p.drawRect(QRectF(1.5, 5, 4, 8.5));
             textLines(p, 7, 13, 7, 3);
         }},
        {QStringLiteral("actViewFlatButtons"),
         [](QPainter &p) {
             p.setBrush(kGrey);
             p.drawRect(QRectF(1.5, 4.5, 6, 6));
             p.setBrush(Qt::NoBrush);
             QPen old = p.pen();
             // A filled square beside a dotted, unfilled one: a raised button next to a flat one.
             p.setPen(QPen(kGrey, 1, Qt::DotLine));
             p.drawRect(QRectF(8.5, 4.5, 6, 6));
             p.setPen(old);
         }},
        {QStringLiteral("actViewCustomizeToolbar"),
         [](QPainter &p) {
             p.setBrush(kGrey);
             p.drawRect(QRectF(1.5, 1.5, 13, 5));
             QPen old = p.pen();
             p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(5, 14), QPointF(10, 9));
             p.setPen(old);
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(11, 8), 2.5, 2.5);
         }},
        {QStringLiteral("actViewDisplayOptions"),
         [](QPainter &p) {
             // A palette with three coloured dots; the pen is cleared first so the dots have no
             // outline.
             p.setBrush(kYellow.lighter(110));
             p.drawEllipse(QRectF(1.5, 2.5, 13, 11));
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(5, 6), 1.5, 1.5);
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(9, 5), 1.5, 1.5);
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(11.5, 8.5), 1.5, 1.5);
         }},
        {QStringLiteral("actEditTabStops"),
         [](QPainter &p) {
             QPen old = p.pen();
             p.setPen(QPen(kBlue, 1.8, Qt::SolidLine, Qt::RoundCap));
             // An arrow running right up to a vertical ink bar that stands for the tab stop.
             p.drawLine(QPointF(1.5, 8), QPointF(11, 8));
             p.drawLine(QPointF(8, 5), QPointF(11, 8));
             p.drawLine(QPointF(8, 11), QPointF(11, 8));
             p.setPen(QPen(kInk, 1.8));
             p.drawLine(QPointF(13.5, 3), QPointF(13.5, 13));
             p.setPen(old);
         }},
        {QStringLiteral("actAutoIndent"),
         [](QPainter &p) {
             // One full-width line, then three shorter lines starting at x 6.5, 3 units apart
             // (6.5, 9.5, 12.5); the blue arrow at 9.5 points to where they begin.
             textLines(p, 1.5, 14.5, 2.5, 1);
             textLines(p, 6.5, 14.5, 6.5, 3, 3);
             QPen old = p.pen();
             p.setPen(QPen(kBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(1.5, 9.5), QPointF(4.5, 9.5));
             p.drawLine(QPointF(3, 8), QPointF(4.5, 9.5));
             p.drawLine(QPointF(3, 11), QPointF(4.5, 9.5));
             p.setPen(old);
         }},
        {QStringLiteral("actToolsCalculator"),
         [](QPainter &p) {
             p.setBrush(kGrey);
             p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
             p.setBrush(kLightBlue);
             p.drawRect(QRectF(4.5, 3.5, 7, 3));
             p.setPen(Qt::NoPen);
             p.setBrush(kPaper);
             // Keys in 2 rows by 3 columns, 1.8 units square at a pitch of 2.5, below the light
             // blue display.
             for (int r = 0; r < 2; ++r)
                 for (int c = 0; c < 3; ++c)
                     p.drawRect(QRectF(4.5 + c * 2.5, 8 + r * 2.5, 1.8, 1.8));
         }},
        {QStringLiteral("actToolsASCIIChart"),
         [](QPainter &p) {
             p.setBrush(kPaper);
             p.drawRect(QRectF(1.5, 1.5, 13, 13));
             QPen old = p.pen();
             p.setPen(QPen(kGrey, 1));
             for (int i = 1; i < 3; ++i) {
                 // The 13-unit square is split into thirds of about 4.33 units, so the grid lines
                 // lie near 5.83 and 10.17; the middle cell is then filled blue.
                 p.drawLine(QPointF(1.5 + i * 13.0 / 3, 2), QPointF(1.5 + i * 13.0 / 3, 14));
                 p.drawLine(QPointF(2, 1.5 + i * 13.0 / 3), QPointF(14, 1.5 + i * 13.0 / 3));
             }
             p.setPen(old);
             p.setBrush(kBlue);
             p.drawRect(QRectF(1.5 + 13.0 / 3, 1.5 + 13.0 / 3, 13.0 / 3, 13.0 / 3));
         }},
        {QStringLiteral("HelpAbout1"),
         [](QPainter &p) {
             p.setBrush(kBlue);
             p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
             // A paper-coloured "i" on a blue disc; with a 2-unit pen and round caps the point
             // becomes a round dot.
             p.setPen(QPen(kPaper, 2, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(8, 7), QPointF(8, 11.5));
             p.drawPoint(QPointF(8, 4.3));
         }},
    };
    return m;
}

// The pixmap has 16 times scale pixels per side, and scaling the painter lets every glyph keep its
// 16-unit coordinates. Setting the device pixel ratio keeps the logical size at 16 by 16, so QIcon
// can choose the scale 2 pixmap on high-density screens. Example: scale 2 gives a 32 by 32 pixmap
// with ratio 2.
QPixmap render(const Painter &paint, int scale, bool disabled)
{
    QPixmap pm(16 * scale, 16 * scale);
    // A transparent background, so only the drawn shapes show on the toolbar or menu.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(kInk, 1));
    if (disabled)
        p.setOpacity(0.35);
    paint(p);
    // Painting is ended before the pixmap is marked with its ratio and returned.
    p.end();
    pm.setDevicePixelRatio(scale);
    return pm;
}

} // namespace

QIcon toolbarIcon(const QString &actionName)
{
    const auto &m = glyphs();
    const auto it = m.find(actionName);
    if (it == m.end())
        return QIcon();
    QIcon icon;
    // Each name yields four pixmaps: normal and disabled, at 1 and 2 times the base size.
    for (int scale : {1, 2}) {
        icon.addPixmap(render(it->second, scale, false), QIcon::Normal);
        icon.addPixmap(render(it->second, scale, true), QIcon::Disabled);
    }
    return icon;
}

} // namespace tessaro
