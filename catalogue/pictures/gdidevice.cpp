/*
 * Turns GDI-style drawing commands into QPainter calls. A Device keeps the current State (map
 * mode, origins and extents, world transform, pen, brush, font, clip, current position, raster
 * mode) plus a stack of saved states, a table of created objects and an open path. Coordinates are
 * clamped, mapped from logical to device space by logicalToDevice, and from device to the
 * painter's output by the transform given at construction. Each drawing call lazily re-applies the
 * clip and the raster operation before painting. Between beginPath and endPath, figures are
 * collected in device coordinates instead of drawn, and are used later by fillPath, strokePath or
 * selectClipPath.
 */
#include "glyra/gdidevice.h"

#include "glyra/bmpformat.h"

#include <QFontMetricsF>
#include <QPainterPathStroker>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace glyra::gdi {

namespace {

// Pen style bits: the low nibble picks the dash style, 0xF00 the end cap and 0xF000 the join, and
// devicePen masks each field on its own, so one style value carries one of each.
enum : uint32_t {
    PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME, PS_USERSTYLE, PS_ALTERNATE,
    PS_STYLE_MASK = 0x0F,
    PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00,
    PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
    PS_GEOMETRIC = 0x10000,
};
// Brush styles switched on by deviceBrush; any value without a case here is painted as a solid
// colour.
enum : uint32_t { BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5, BS_DIBPATTERNPT = 6 };
// TA_CENTER (6) contains TA_RIGHT's bit and TA_BASELINE (24) contains TA_BOTTOM's, so textOut
// tests those two with equality before it tests the single bit.
enum : uint32_t { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
// Options of textOut: fill the given rectangle with the background colour, and clip the text to
// that rectangle.
enum : uint32_t { ETO_OPAQUE = 2, ETO_CLIPPED = 4 };

// Coordinates beyond this are treated as this: Qt's rasteriser works in
// fixed point and a hostile file must not make it spin.
constexpr double kCoordLimit = 1e7;

// NaN and infinities become 0 and everything else is pinned to plus or minus kCoordLimit, e.g. 3e9
// becomes 1e7.
double clampCoord(double v)
{
    if (!std::isfinite(v))
        return 0;
    return std::clamp(v, -kCoordLimit, kCoordLimit);
}

QPointF clamped(QPointF p)
{
    return QPointF(clampCoord(p.x()), clampCoord(p.y()));
}

// The corners are clamped first, then normalised, so a rectangle given as (10,10)-(0,0) becomes
// (0,0) with size 10 by 10.
QRectF normalised(QRectF r)
{
    return QRectF(clamped(r.topLeft()), clamped(r.bottomRight())).normalized();
}

// Degrees of a point on an ellipse, counter-clockwise on the screen.
double angleOf(const QRectF &box, QPointF p)
{
    // Dividing by the half-axes puts the point on the ellipse's unit circle, and y is negated
    // because device y grows downward. Example: box (0,0,200,100) and point (100,0) give centre
    // (100,50) and atan2(1, 0), i.e. 90 degrees.
    const QPointF c = box.center();
    const double w = box.width() / 2, h = box.height() / 2;
    // A box with no width or height has no angle; 0 lets arc() go on without dividing by zero.
    if (w <= 0 || h <= 0)
        return 0;
    return qRadiansToDegrees(std::atan2(-(p.y() - c.y()) / h, (p.x() - c.x()) / w));
}

// The square root of the absolute determinant is the mean scale of the transform: scales of 2 and
// 8 give 4, a pure rotation gives 1. Pen widths are converted to device units with it.
double linearScale(const QTransform &t)
{
    return std::sqrt(std::abs(t.determinant()));
}

} // namespace

// Red sits in the low byte, green in the next and blue in the third; the top byte is ignored.
// Example: 0x00FF8000 gives red 0, green 128, blue 255.
QColor colourRef(uint32_t ref)
{
    return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF);
}

// Parses the header, then joins the header and colour table (up to tableEnd) with the bits into
// one buffer, so that DecodeDibBits reads a packed DIB whose bits start at bitsAt. A failed parse,
// decode or image allocation returns a null QImage.
QImage dibImage(std::string_view info, std::string_view bits, bool keepAlpha)
{
    TDibHeader h;
    if (!ParseDibHeader(info, h))
        return {};
    // Headers and bits may lie apart in a record: join them.
    std::string joined(info.substr(0, std::min<size_t>(info.size(), h.tableEnd)));
    // Offset of the first pixel byte in the joined buffer, used again below to read alpha bytes.
    const uint64_t bitsAt = joined.size();
    joined.append(bits);
    TDecodedImage decoded;
    if (!DecodeDibBits(joined, h, bitsAt, 1, decoded))
        return {};
    QImage image(decoded.width, decoded.height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    // The decoded pixels are row-major, width times height 32-bit values, copied unchanged into
    // the ARGB32 scanlines.
    for (int y = 0; y < decoded.height; ++y)
        std::copy_n(decoded.pixels.data() + size_t(y) * decoded.width, decoded.width,
                    reinterpret_cast<uint32_t *>(image.scanLine(y)));
    // Only uncompressed 32-bit DIBs, and only when the caller asks, take the fourth byte of each
    // source pixel as alpha; otherwise the image keeps the alpha DecodeDibBits produced.
    if (keepAlpha && h.bitCount == 32 && h.compression == 0) {
        const uint64_t stride = uint64_t(h.width) * 4;
        for (int y = 0; y < decoded.height; ++y) {
            // DIB rows are stored bottom-up unless topDown is set, so stored row y lands in image
            // row height - 1 - y.
            const int row = h.topDown ? y : decoded.height - 1 - y;
            uint32_t *line = reinterpret_cast<uint32_t *>(image.scanLine(row));
            for (int x = 0; x < decoded.width; ++x)
                line[x] = (line[x] & 0x00FFFFFF) | uint32_t(uint8_t(joined[bitsAt + stride * y + 4 * x + 3])) << 24;
        }
        // The pixels are relabelled, not converted: their colour channels are taken as already
        // multiplied by the alpha just written.
        image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return image;
}

// For a DIB held in one block the pixel bits begin where the header and colour table end.
QImage packedDibImage(std::string_view dib)
{
    TDibHeader h;
    if (!ParseDibHeader(dib, h))
        return {};
    return dibImage(dib, dib.substr(h.tableEnd));
}

// deviceToOutput maps device pixels to the painter's coordinates, pixelsPerMm sizes the metric map
// modes, and outputClip bounds every clip that applyClip sets.
Device::Device(QPainter &painter, const QTransform &deviceToOutput, QSizeF pixelsPerMm, const QRectF &outputClip)
    : m_p(painter), m_out(deviceToOutput), m_pixelsPerMm(pixelsPerMm), m_outputClip(outputClip)
{
    // Paired with the restore in the destructor, so the hints, transforms, clips and composition
    // modes set while drawing do not stay on the caller's painter.
    m_p.save();
    m_p.setRenderHint(QPainter::Antialiasing, true);
    m_p.setRenderHint(QPainter::TextAntialiasing, true);
    m_p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Face used until a font object or stock font is selected.
    m_state.font.face = QStringLiteral("Arial");
}

Device::~Device()
{
    m_p.restore();
}

// Builds the window-to-viewport mapping: move by -windowOrg, scale, move by viewportOrg. Metric
// modes scale from pixelsPerMm and negate y so logical y grows upward. Example: MM_LOMETRIC counts
// 0.1 mm, so at 4 px/mm sx is 0.4 and sy is -0.4.
QTransform Device::logicalToDevice() const
{
    const State &s = m_state;
    double sx = 1, sy = 1;
    switch (s.mapMode) {
    case MM_LOMETRIC:
        sx = m_pixelsPerMm.width() * 0.1, sy = -m_pixelsPerMm.height() * 0.1;
        break;
    case MM_HIMETRIC:
        sx = m_pixelsPerMm.width() * 0.01, sy = -m_pixelsPerMm.height() * 0.01;
        break;
    case MM_LOENGLISH:
        sx = m_pixelsPerMm.width() * 0.254, sy = -m_pixelsPerMm.height() * 0.254;
        break;
    case MM_HIENGLISH:
        sx = m_pixelsPerMm.width() * 0.0254, sy = -m_pixelsPerMm.height() * 0.0254;
        break;
    case MM_TWIPS:
        // A twip is 1/1440 inch, i.e. 25.4/1440 mm.
        sx = m_pixelsPerMm.width() * 25.4 / 1440, sy = -m_pixelsPerMm.height() * 25.4 / 1440;
        break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        // A zero window extent leaves the scale at 1 rather than divide by zero.
        if (s.windowExt.width() != 0 && s.windowExt.height() != 0) {
            sx = s.viewportExt.width() / s.windowExt.width();
            sy = s.viewportExt.height() / s.windowExt.height();
            // Both axes take the smaller magnitude and keep their own sign, e.g. sx 2 and sy -0.5
            // become 0.5 and -0.5.
            if (s.mapMode == MM_ISOTROPIC) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
        }
        break;
    // Any other mode maps one logical unit to one device pixel, so only the origins and the world
    // transform take effect.
    default:
        break;
    }
    const QTransform page = QTransform::fromTranslate(-s.windowOrg.x(), -s.windowOrg.y()) *
                            QTransform::fromScale(sx, sy) *
                            QTransform::fromTranslate(s.viewportOrg.x(), s.viewportOrg.y());
    // In Qt's row-vector order A * B applies A first, so the world transform acts before the page
    // mapping.
    return s.world * page;
}

// Once kMaxSavedStates are stored, further saves are dropped, and restoreDC counts only the stored
// ones.
void Device::saveDC()
{
    if (m_saved.size() < kMaxSavedStates)
        m_saved.push_back(m_state);
}

// Example with three saves: -1 restores the third and leaves two; 2 restores the second and leaves
// one; 0 or a count beyond the stack does nothing.
void Device::restoreDC(int relative)
{
    // Negative: counted back from the latest save; positive: the n-th save.
    size_t target;
    if (relative < 0) {
        if (size_t(-int64_t(relative)) > m_saved.size())
            return;
        target = m_saved.size() - size_t(-int64_t(relative));
    } else {
        if (relative == 0 || size_t(relative) > m_saved.size())
            return;
        target = size_t(relative) - 1;
    }
    m_state = m_saved[target];
    // The restored entry and every later one are popped.
    m_saved.resize(target);
    // The restored clip may differ from the painter's, so the next drawing call rebuilds it.
    m_clipDirty = true;
}

// Indices at or above kMaxObjects are ignored; an object already at the index is replaced.
void Device::setObject(uint32_t index, Object object)
{
    if (index < kMaxObjects)
        m_objects[index] = std::move(object);
}

void Device::selectObject(uint32_t index)
{
    // An unknown index leaves the state as it was.
    const auto it = m_objects.find(index);
    if (it == m_objects.end())
        return;
    switch (it->second.type) {
    case Object::PenObject:
        m_state.pen = it->second.pen;
        break;
    case Object::BrushObject:
        m_state.brush = it->second.brush;
        break;
    case Object::FontObject:
        m_state.font = it->second.font;
        break;
    case Object::RegionObject: {
        // Regions are kept in logical coordinates and are mapped with the transform in effect at
        // selection, then replace the clip.
        const QPainterPath device = logicalToDevice().map(it->second.region);
        selectClipRegion(&device, RGN_COPY);
        break;
    }
    default:
        break;
    }
}

// Indices 0 to 4 select solid brushes from white to black, 5 a null brush, 6 to 8 pens, and 10 to
// 14, 16 and 17 a default Font with only the face set (Courier New for 10, 11 and 16, Arial
// otherwise). Every other index changes nothing.
void Device::selectStockObject(uint32_t stock)
{
    auto solid = [](QColor c) {
        Brush b;
        b.colour = c;
        return b;
    };
    switch (stock) {
    case 0: m_state.brush = solid(Qt::white); break;
    case 1: m_state.brush = solid(QColor(192, 192, 192)); break;
    case 2: m_state.brush = solid(QColor(128, 128, 128)); break;
    case 3: m_state.brush = solid(QColor(64, 64, 64)); break;
    case 4: m_state.brush = solid(Qt::black); break;
    case 5: m_state.brush = Brush{BS_NULL, Qt::white, 0, {}}; break;
    case 6: m_state.pen = Pen{PS_SOLID, 0, Qt::white, {}}; break;
    case 7: m_state.pen = Pen{PS_SOLID, 0, Qt::black, {}}; break;
    case 8: m_state.pen = Pen{PS_NULL, 0, Qt::black, {}}; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: {
        Font f;
        f.face = stock == 10 || stock == 11 || stock == 16 ? QStringLiteral("Courier New") : QStringLiteral("Arial");
        m_state.font = f;
        break;
    }
    default:
        break;
    }
}

// Erasing leaves any pen, brush or font already copied into the state in use, since selectObject
// copies them.
void Device::deleteObject(uint32_t index)
{
    m_objects.erase(index);
}

// The pointer stays valid until the entry is replaced or erased.
const Object *Device::object(uint32_t index) const
{
    const auto it = m_objects.find(index);
    return it == m_objects.end() ? nullptr : &it->second;
}

QPainterPath Device::rectPath(const QRectF &r)
{
    QPainterPath p;
    p.addRect(r);
    return p;
}

// The whole clamped coordinate range, used as the starting region when the state has no clip yet.
QPainterPath Device::everything() const
{
    return rectPath(QRectF(-kCoordLimit, -kCoordLimit, 2 * kCoordLimit, 2 * kCoordLimit));
}

// Rebuilds the painter clip only when a clip call or restoreDC marked it dirty. The output clip is
// in output coordinates, so it is set under the identity transform; the state clip is in device
// coordinates, so m_out is set before it is intersected.
void Device::applyClip()
{
    if (!m_clipDirty)
        return;
    m_p.setTransform(QTransform());
    m_p.setClipRect(m_outputClip);
    if (m_state.clipped) {
        m_p.setTransform(m_out);
        m_p.setClipPath(m_state.clip, Qt::IntersectClip);
    }
    m_clipDirty = false;
}

// Returns false only for R2_NOP, meaning nothing is drawn; otherwise sets the composition mode,
// which callers reset to SourceOver after drawing. Unlisted modes draw normally.
bool Device::applyRop2()
{
    switch (m_state.rop2) {
    case 11: // R2_NOP
        return false;
    case 7: // R2_XORPEN
        m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    case 9: // R2_MASKPEN
        m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        break;
    case 15: // R2_MERGEPEN
        m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination);
        break;
    case 6: // R2_NOT
        m_p.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    case 10: // R2_NOTXORPEN
        m_p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    default:
        m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    return true;
}

// Builds the stroking pen in device units from the state's pen and raster mode.
QPen Device::devicePen() const
{
    const Pen &pen = m_state.pen;
    const uint32_t style = pen.style & PS_STYLE_MASK;
    if (style == PS_NULL)
        return Qt::NoPen;
    QColor colour = pen.colour;
    // Raster modes 1 and 16 force black and white whatever the pen's colour.
    if (m_state.rop2 == 1)
        colour = Qt::black;
    else if (m_state.rop2 == 16)
        colour = Qt::white;
    // Pens are at least one device pixel wide.
    double width = std::abs(pen.width) * linearScale(logicalToDevice());
    if (!std::isfinite(width) || width > kCoordLimit)
        width = kCoordLimit;
    // Example: a pen of width 0 is a hairline at any scale; width 3 under a scale of 0.4 gives 1.2
    // and a geometric pen.
    const bool cosmetic = width <= 1.0;
    QPen q(colour);
    q.setWidthF(cosmetic ? 0 : width);
    q.setCosmetic(cosmetic);
    switch (pen.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_SQUARE: q.setCapStyle(Qt::SquareCap); break;
    case PS_ENDCAP_FLAT: q.setCapStyle(Qt::FlatCap); break;
    default: q.setCapStyle(Qt::RoundCap); break;
    }
    switch (pen.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: q.setJoinStyle(Qt::BevelJoin); break;
    case PS_JOIN_MITER: q.setJoinStyle(Qt::MiterJoin); break;
    default: q.setJoinStyle(Qt::RoundJoin); break;
    }
    // Dash lengths: in pixels for thin pens, in pen widths for wide ones.
    QList<qreal> dashes;
    switch (style) {
    case PS_DASH: dashes = cosmetic ? QList<qreal>{18, 6} : QList<qreal>{3, 1}; break;
    case PS_DOT: case PS_ALTERNATE: dashes = cosmetic ? QList<qreal>{3, 3} : QList<qreal>{1, 1}; break;
    case PS_DASHDOT: dashes = cosmetic ? QList<qreal>{9, 6, 3, 6} : QList<qreal>{3, 1, 1, 1}; break;
    case PS_DASHDOTDOT: dashes = cosmetic ? QList<qreal>{9, 3, 3, 3, 3, 3} : QList<qreal>{3, 1, 1, 1, 1, 1}; break;
    case PS_USERSTYLE:
        // At most 16 user dashes are taken; for wide pens each is divided by the pen width,
        // because Qt's dash units are pen widths, with a floor of 0.1. An odd count repeats its
        // last entry, e.g. {6,2,4} at width 2 becomes {3,1,2,2}.
        for (size_t k = 0; k < pen.userDashes.size() && k < 16; ++k)
            dashes.push_back(std::max(0.1, pen.userDashes[k] * (cosmetic ? 1 : 1 / std::max(1.0, pen.width))));
        if (dashes.size() % 2)
            dashes.push_back(dashes.back());
        break;
    default: break;
    }
    if (!dashes.isEmpty()) {
        // Flat caps keep the dash lengths; round or square caps would lengthen each dash by the
        // pen width.
        q.setCapStyle(Qt::FlatCap);
        q.setDashPattern(dashes);
    }
    return q;
}

// Indices 0 to 5 map to Qt's hatch patterns in order, 8 and 9 give the text colour, 10 and 11 the
// background colour, and any other hatch the brush colour.
QBrush Device::deviceBrush(const Brush &b) const
{
    QColor colour = b.colour;
    if (m_state.rop2 == 1)
        colour = Qt::black;
    else if (m_state.rop2 == 16)
        colour = Qt::white;
    switch (b.style) {
    case BS_NULL:
        return Qt::NoBrush;
    case BS_HATCHED: {
        static const Qt::BrushStyle hatches[] = {Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        // The hatch index selects the entry directly, so the table's order must match the hatch
        // numbering.
        if (b.hatch < 6)
            return QBrush(colour, hatches[b.hatch]);
        // The solid "hatches": the brush's, the text's or the background's colour.
        if (b.hatch == 8 || b.hatch == 9)
            return QBrush(m_state.textColour);
        if (b.hatch == 10 || b.hatch == 11)
            return QBrush(m_state.bkColour);
        return QBrush(colour);
    }
    case BS_PATTERN:
    case BS_DIBPATTERN:
    case BS_DIBPATTERNPT:
        // A pattern brush without an image falls back to its solid colour.
        if (!b.pattern.isNull())
            return QBrush(b.pattern);
        return QBrush(colour);
    default:
        return QBrush(colour);
    }
}

// The device path is mapped to output coordinates here and painted under the identity transform,
// so hatch patterns keep Qt's pixel size on the output instead of scaling with the drawing.
void Device::fillWithBrush(const QPainterPath &device, const Brush &brush)
{
    if (brush.style == BS_NULL)
        return;
    // Hatches and patterns keep their size on the output, as on a screen.
    m_p.setTransform(QTransform());
    QPainterPath out = m_out.map(device);
    // Qt's rasterizer can take seconds over a path millions of pixels across (a
    // world transform that blows a figure up), although little of it shows: such
    // a path is cut to a margin around the output first. The cut lies outside
    // the output, so what shows is the same.
    constexpr double kHuge = 1 << 15, kMargin = 16;
    const QRectF bounds = out.controlPointRect();
    // Example: a path 100000 pixels wide over an 800 by 600 output clip is intersected with that
    // clip widened by 16 pixels on each side.
    if (bounds.width() > kHuge || bounds.height() > kHuge) {
        const QRectF room = m_outputClip.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        if (!room.contains(bounds)) {
            QPainterPath cut;
            cut.addRect(room);
            out = out.intersected(cut); // keeps the area the fill rule made

        }
    }
    // In opaque background mode (2) the gaps of a true hatch are filled with the background colour
    // first.
    if (brush.style == BS_HATCHED && brush.hatch < 6 && m_state.bkMode == 2)
        m_p.fillPath(out, m_state.bkColour);
    m_p.fillPath(out, deviceBrush(brush));
}

// Applies clip and raster mode, fills in output space, strokes with m_out, then resets the
// composition mode.
void Device::drawDevicePath(const QPainterPath &device, bool fill, bool stroke)
{
    applyClip();
    if (!applyRop2())
        return;
    // Antialiasing is on only for raster mode 13; every other mode draws aliased, so raster
    // operations act on whole pixels.
    const bool aa = m_state.rop2 == 13;
    m_p.setRenderHint(QPainter::Antialiasing, aa);
    QPainterPath path = device;
    // Fill mode 2 selects winding; any other value, odd-even.
    path.setFillRule(m_state.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    if (fill)
        fillWithBrush(path, m_state.brush);
    if (stroke) {
        const QPen pen = devicePen();
        if (pen.style() != Qt::NoPen) {
            // Stroking under m_out lets a geometric width in device units scale with the path to
            // the output.
            m_p.setTransform(m_out);
            QPen scaled = pen;
            if (!pen.isCosmetic())
                scaled.setWidthF(pen.widthF()); // device units; the painter maps them out
            // In opaque mode a solid stroke in the background colour under a dashed pen fills the
            // gaps between the dashes.
            if (m_state.bkMode == 2 && pen.style() == Qt::CustomDashLine) {
                QPen gaps = scaled;
                gaps.setStyle(Qt::SolidLine);
                gaps.setColor(m_state.bkColour);
                m_p.strokePath(path, gaps);
            }
            m_p.strokePath(path, scaled);
        }
    }
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Inside a path bracket the figure is appended in device coordinates, so later transform changes
// do not move it.
void Device::addOrDraw(const QPainterPath &logical, bool fill, bool stroke)
{
    const QPainterPath device = logicalToDevice().map(logical);
    if (m_inPath) {
        m_path.addPath(device);
        return;
    }
    drawDevicePath(device, fill, stroke);
}

void Device::moveTo(QPointF p)
{
    // The current position is kept in clamped logical coordinates.
    p = clamped(p);
    m_state.current = p;
    if (m_inPath)
        m_path.moveTo(logicalToDevice().map(p));
}

void Device::lineTo(QPointF p)
{
    p = clamped(p);
    if (m_inPath) {
        // A line into an empty path starts at the current position.
        if (m_path.elementCount() == 0)
            m_path.moveTo(logicalToDevice().map(m_state.current));
        m_path.lineTo(logicalToDevice().map(p));
    } else {
        // Outside a path bracket a single segment from the current position is stroked, not
        // filled.
        QPainterPath path(m_state.current);
        path.lineTo(p);
        addOrDraw(path, false, true);
    }
    m_state.current = p;
}

void Device::polyline(const std::vector<QPointF> &points, bool fromCurrent)
{
    if (points.empty())
        return;
    if (m_inPath) {
        const QTransform t = logicalToDevice();
        size_t k = 0;
        // When fromCurrent continues a non-empty path, the points join the last figure; otherwise
        // a new figure starts at the current position, or at the first point, which is then
        // consumed.
        if (!fromCurrent || m_path.elementCount() == 0)
            m_path.moveTo(t.map(fromCurrent ? m_state.current : clamped(points[k++])));
        for (; k < points.size(); ++k)
            m_path.lineTo(t.map(clamped(points[k])));
    } else {
        QPainterPath path(fromCurrent ? m_state.current : clamped(points[0]));
        for (size_t k = fromCurrent ? 0 : 1; k < points.size(); ++k)
            path.lineTo(clamped(points[k]));
        addOrDraw(path, false, true);
    }
    // Only the forms that start from the current position move it.
    if (fromCurrent)
        m_state.current = clamped(points.back());
}

// Each non-empty ring becomes a closed subpath; where rings overlap, the fill mode applied in
// drawDevicePath decides what is filled.
void Device::polygon(const std::vector<std::vector<QPointF>> &polygons)
{
    QPainterPath path;
    for (const auto &poly : polygons) {
        if (poly.empty())
            continue;
        path.moveTo(clamped(poly[0]));
        for (size_t k = 1; k < poly.size(); ++k)
            path.lineTo(clamped(poly[k]));
        path.closeSubpath();
    }
    addOrDraw(path, true, true);
}

void Device::polyBezier(const std::vector<QPointF> &points, bool fromCurrent)
{
    if (points.empty())
        return;
    size_t k = 0;
    QPainterPath path(fromCurrent ? m_state.current : clamped(points[k++]));
    // Points are taken in threes and a trailing one or two are ignored: seven points not from the
    // current position start at p0 and give curves p1-p3 and p4-p6.
    for (; k + 3 <= points.size(); k += 3)
        path.cubicTo(clamped(points[k]), clamped(points[k + 1]), clamped(points[k + 2]));
    if (m_inPath) {
        const QPainterPath device = logicalToDevice().map(path);
        // connectPath joins the curves to the last figure with a line instead of starting a new
        // figure.
        if (fromCurrent && m_path.elementCount() > 0)
            m_path.connectPath(device);
        else
            m_path.addPath(device);
    } else {
        addOrDraw(path, false, true);
    }
    if (fromCurrent)
        m_state.current = path.currentPosition();
}

// types & 6 picks the kind: 6 moves, 4 starts a curve over three points, anything else draws a
// line; bit 1 closes the figure. A curve with fewer than three points left is drawn as a line.
void Device::polyDraw(const std::vector<QPointF> &points, const std::vector<uint8_t> &types)
{
    QPainterPath path(m_state.current);
    for (size_t k = 0; k < points.size() && k < types.size(); ++k) {
        const uint8_t type = types[k] & 0x06;
        const QPointF p = clamped(points[k]);
        if (type == 6) { // PT_MOVETO
            path.moveTo(p);
        } else if (type == 4 && k + 2 < points.size()) { // PT_BEZIERTO: three points
            path.cubicTo(p, clamped(points[k + 1]), clamped(points[k + 2]));
            k += 2;
        } else {
            path.lineTo(p);
        }
        // k now indexes the group's last point, so a curve's close flag is read from its third
        // point.
        if (k < types.size() && (types[k] & 1))
            path.closeSubpath();
    }
    // The current position is set from the logical path before it is drawn or collected.
    m_state.current = path.currentPosition();
    addOrDraw(path, false, true);
}

void Device::rectangle(QRectF box)
{
    addOrDraw(rectPath(normalised(box)), true, true);
}

void Device::ellipse(QRectF box)
{
    QPainterPath path;
    path.addEllipse(normalised(box));
    addOrDraw(path, true, true);
}

void Device::roundRect(QRectF box, QSizeF corner)
{
    QPainterPath path;
    // The corner size gives the corner ellipse's width and height, while Qt takes radii, hence the
    // halving.
    path.addRoundedRect(normalised(box), std::abs(clampCoord(corner.width())) / 2,
                        std::abs(clampCoord(corner.height())) / 2);
    addOrDraw(path, true, true);
}

// Start and end only fix angles on the ellipse. The sweep is brought into one turn in the arc
// direction: counter-clockwise from 0 to 90 gives 90, clockwise gives -270, and equal angles give
// a full turn.
void Device::arc(ArcKind kind, QRectF box, QPointF start, QPointF end)
{
    box = normalised(box);
    const double a0 = angleOf(box, clamped(start)), a1 = angleOf(box, clamped(end));
    double sweep = a1 - a0;
    if (m_state.clockwise) {
        while (sweep >= 0)
            sweep -= 360;
    } else {
        while (sweep <= 0)
            sweep += 360;
    }
    QPainterPath path;
    // A pie runs from the centre to the arc's start, along the arc and back to the centre.
    if (kind == Pie) {
        path.moveTo(box.center());
        path.arcTo(box, a0, sweep);
        path.closeSubpath();
    } else {
        path.arcMoveTo(box, a0);
        // ArcTo prefixes a line from the current position to the arc's start and leaves the
        // current position at the arc's end.
        if (kind == ArcTo) {
            QPainterPath lead(m_state.current);
            lead.lineTo(path.currentPosition());
            path = lead;
        }
        path.arcTo(box, a0, sweep);
        if (kind == Chord)
            path.closeSubpath();
    }
    if (kind == ArcTo)
        m_state.current = path.currentPosition();
    // Only chords and pies are filled; all four kinds are stroked.
    addOrDraw(path, kind == Chord || kind == Pie, true);
}

// Draws a line from the current position to the arc's start, then the arc. Non-finite angles draw
// nothing, and the sweep is limited to ten turns either way.
void Device::angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees)
{
    centre = clamped(centre);
    radius = std::abs(clampCoord(radius));
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees))
        return;
    sweepDegrees = std::clamp(sweepDegrees, -3600.0, 3600.0);
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath path(m_state.current);
    QPainterPath arcStart;
    arcStart.arcMoveTo(box, startDegrees);
    path.lineTo(arcStart.currentPosition());
    path.arcTo(box, startDegrees, sweepDegrees);
    m_state.current = path.currentPosition();
    addOrDraw(path, false, true);
}

// Flooring the device coordinate fills exactly one device pixel; the raster mode and any open path
// are not consulted.
void Device::setPixel(QPointF p, QColor colour)
{
    applyClip();
    const QPointF d = logicalToDevice().map(clamped(p));
    m_p.setTransform(m_out);
    m_p.fillRect(QRectF(std::floor(d.x()), std::floor(d.y()), 1, 1), colour);
}

// Starting a path discards any path left from before.
void Device::beginPath()
{
    m_inPath = true;
    m_path = QPainterPath();
}

// The collected path stays in m_path for the fill, stroke or clip call that follows.
void Device::endPath()
{
    m_inPath = false;
}

void Device::abortPath()
{
    m_inPath = false;
    m_path = QPainterPath();
}

void Device::closeFigure()
{
    if (m_inPath)
        m_path.closeSubpath();
}

// Fill, stroke and clip do not check m_inPath; each one uses the collected path and then empties
// it.
void Device::fillPath()
{
    drawDevicePath(m_path, true, false);
    m_path = QPainterPath();
}

void Device::strokePath()
{
    drawDevicePath(m_path, false, true);
    m_path = QPainterPath();
}

void Device::strokeAndFillPath()
{
    drawDevicePath(m_path, true, true);
    m_path = QPainterPath();
}

// Replaces the path with the outline of a stroke of the pen's width in device units, at least 1;
// the pen's dashes, caps and joins are not applied.
void Device::widenPath()
{
    QPainterPathStroker stroker;
    const double width = std::abs(m_state.pen.width) * linearScale(logicalToDevice());
    stroker.setWidth(std::isfinite(width) ? std::clamp(width, 1.0, kCoordLimit) : 1.0);
    m_path = stroker.createStroke(m_path);
}

// The path is already in device coordinates and the current fill mode decides its area.
void Device::selectClipPath(int mode)
{
    QPainterPath path = m_path;
    path.setFillRule(m_state.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    selectClipRegion(&path, mode);
    m_path = QPainterPath();
}

void Device::intersectClipRect(QRectF r)
{
    const QPainterPath device = logicalToDevice().map(rectPath(normalised(r)));
    // Without a clip, the rectangle alone becomes the clip.
    m_state.clip = m_state.clipped ? m_state.clip.intersected(device) : device;
    m_state.clipped = true;
    m_clipDirty = true;
}

void Device::excludeClipRect(QRectF r)
{
    const QPainterPath device = logicalToDevice().map(rectPath(normalised(r)));
    // Without a clip, the rectangle is cut out of the whole coordinate range.
    m_state.clip = (m_state.clipped ? m_state.clip : everything()).subtracted(device);
    m_state.clipped = true;
    m_clipDirty = true;
}

void Device::offsetClip(QPointF offset)
{
    if (!m_state.clipped)
        return;
    const QTransform t = logicalToDevice();
    // Mapping two points and subtracting turns the logical offset into a device vector with scale
    // and flips but no translation; under MM_LOMETRIC at 4 px/mm, (10,10) becomes (4,-4).
    const QPointF d = t.map(clamped(offset)) - t.map(QPointF(0, 0));
    m_state.clip.translate(d);
    m_clipDirty = true;
}

// The region is in device coordinates. XOR is the union less the intersection; an unknown mode
// leaves the clip unchanged.
void Device::selectClipRegion(const QPainterPath *region, int mode)
{
    if (!region)
        return;
    const QPainterPath current = m_state.clipped ? m_state.clip : everything();
    switch (mode) {
    case RGN_AND: m_state.clip = current.intersected(*region); break;
    case RGN_OR: m_state.clip = current.united(*region); break;
    case RGN_XOR: m_state.clip = current.united(*region).subtracted(current.intersected(*region)); break;
    case RGN_DIFF: m_state.clip = current.subtracted(*region); break;
    case RGN_COPY: m_state.clip = *region; break;
    default: return;
    }
    m_state.clipped = true;
    m_clipDirty = true;
}

// Afterwards only the output clip applies.
void Device::resetClip()
{
    m_state.clipped = false;
    m_state.clip = QPainterPath();
    m_clipDirty = true;
}

// The region is in logical coordinates and is mapped with the current transform; an open path is
// not consulted.
void Device::fillRegion(const QPainterPath &logical, const Brush &brush)
{
    applyClip();
    if (!applyRop2())
        return;
    fillWithBrush(logicalToDevice().map(logical), brush);
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Draws text upright on the device with its own scale and rotation, handling alignment,
// per-character advances, opaque and clipping rectangles, and moving the current position when
// TA_UPDATECP is set.
void Device::textOut(QPointF reference, const QString &text, const std::vector<double> &dx, uint32_t options,
                     const QRectF *rect, bool useReference)
{
    const State &s = m_state;
    const QTransform t = logicalToDevice();
    applyClip();
    // The opaque rectangle is painted even when there is no text.
    if (rect && (options & ETO_OPAQUE)) {
        m_p.setTransform(m_out);
        m_p.fillPath(t.map(rectPath(normalised(*rect))), s.bkColour);
    }
    if (text.isEmpty())
        return;
    const bool updateCp = s.textAlign & TA_UPDATECP;
    // With TA_UPDATECP, or when the reference is not used, text starts at the current position.
    const QPointF ref = clamped(updateCp || !useReference ? s.current : reference);

    // Text stands upright on the device: the transform only scales it and
    // turns it by the escapement (and a world rotation).
    const QPointF origin = t.map(ref);
    // The device images of the logical unit axes: their lengths give the scale per axis and ux's
    // direction the baseline angle.
    const QPointF ux = t.map(ref + QPointF(1, 0)) - origin;
    const QPointF uy = t.map(ref + QPointF(0, 1)) - origin;
    const double xScale = std::hypot(ux.x(), ux.y()), yScale = std::hypot(uy.x(), uy.y());
    if (xScale <= 0 || yScale <= 0)
        return;
    const double worldAngle = qRadiansToDegrees(std::atan2(ux.y(), ux.x()));
    // Escapement is in tenths of a degree; a mapping that flips (negative cross product, as in the
    // y-up metric modes) reverses its sign. With no mapping, 900 gives -90, which in Qt's y-down
    // rotation turns the text to run upward.
    const double angle = worldAngle - s.font.escapement / 10.0 * (ux.x() * uy.y() - ux.y() * uy.x() < 0 ? -1 : 1);

    double height = std::abs(double(s.font.height)) * yScale;
    // A height of 0 means 12 logical units; any other height below half a pixel becomes 0.5.
    if (height < 0.5)
        height = s.font.height == 0 ? 12 * yScale : 0.5;
    height = std::min(height, kCoordLimit);
    // The font is made at most 1024 pixels high and scaled from there: Qt's
    // glyph metrics are fixed point, and huge sizes overflow them.
    QFont font(s.font.face.isEmpty() ? QStringLiteral("Arial") : s.font.face);
    // Example: a height of 5000 device pixels is made at 1024 pixels and scaled by about 4.88.
    font.setPixelSize(int(std::lround(std::clamp(height, 1.0, 1024.0))));
    if (s.font.weight > 0)
        font.setWeight(QFont::Weight(std::clamp(s.font.weight, 100, 900)));
    font.setItalic(s.font.italic);
    font.setUnderline(s.font.underline);
    font.setStrikeOut(s.font.strikeOut);
    QFontMetricsF metrics(font);
    // A negative height is the characters' height, a positive one the cell's
    // (internal leading included).
    double fontScale = height / font.pixelSize();
    // Example: a positive height of 20 with metrics.height() of 23 at that pixel size gives a
    // fontScale of 20/23.
    if (s.font.height > 0 && metrics.height() > 0)
        fontScale = height / metrics.height();
    if (s.font.width > 0 && metrics.averageCharWidth() > 0) {
        // Requested average width in device units over the font's scaled average width, as a
        // percentage: width 10, scale 1, average 8 and fontScale 1 give stretch 125. The metrics
        // are rebuilt so the advances reflect the stretch.
        const int stretch = int(std::lround(100.0 * s.font.width * xScale / (metrics.averageCharWidth() * fontScale)));
        font.setStretch(std::clamp(stretch, 1, 4000));
        metrics = QFontMetricsF(font);
    }

    // Advances along the baseline in the font's units (device units / fontScale).
    std::vector<double> advances(size_t(text.size()));
    double total = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        // dx holds logical advances per character; they are turned into font units so that place's
        // scaling restores them. Characters past the end of dx use the font's own advance.
        const double a = size_t(k) < dx.size() ? clampCoord(dx[size_t(k)]) * xScale / fontScale
                                               : metrics.horizontalAdvance(text[k]);
        advances[size_t(k)] = a;
        total += a;
    }
    // Centre shifts left by half the total advance and right alignment by all of it; top alignment
    // puts y0 at the ascent so glyph tops sit on the reference.
    double x0 = 0;
    if ((s.textAlign & TA_CENTER) == TA_CENTER)
        x0 = -total / 2;
    else if (s.textAlign & TA_RIGHT)
        x0 = -total;
    double y0 = metrics.ascent();
    if ((s.textAlign & TA_BASELINE) == TA_BASELINE)
        y0 = 0;
    else if (s.textAlign & TA_BOTTOM)
        y0 = -metrics.descent();

    // Scales font units to device units, rotates, moves to the origin; m_out is applied last.
    QTransform place = QTransform::fromScale(fontScale, fontScale);
    place.rotate(angle);
    place *= QTransform::fromTranslate(origin.x(), origin.y());
    m_p.setTransform(place * m_out);
    if (rect && (options & ETO_CLIPPED)) {
        // The save lets the restore after drawing drop this clip; the rectangle is in device
        // coordinates, so m_out is set while it is added.
        m_p.save();
        m_p.setTransform(m_out);
        m_p.setClipPath(t.map(rectPath(normalised(*rect))), Qt::IntersectClip);
        m_p.setTransform(place * m_out);
    }
    m_p.setFont(font);
    // The background box covers the full advance and the full line height.
    if (s.bkMode == 2)
        m_p.fillRect(QRectF(x0, y0 - metrics.ascent(), total, metrics.height()), s.bkColour);
    // Large or oddly stretched glyphs are filled as outlines: rasterising
    // them as glyph images makes huge bitmaps (and fails in FreeType).
    const double onOutput = font.pixelSize() * linearScale(place * m_out);
    const bool outlines = !std::isfinite(onOutput) || onOutput > 256 || font.stretch() < 50 || font.stretch() > 200;
    if (outlines) {
        QPainterPath glyphs;
        double x = x0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            // Without dx the whole string is added once at x0 and the loop ends; with dx each
            // character is added at its own advance.
            const qsizetype n = dx.empty() ? text.size() : 1;
            glyphs.addText(QPointF(x, y0), font, text.mid(k, n));
            x += advances[size_t(k)];
            k += n - 1;
        }
        m_p.fillPath(glyphs, s.textColour);
    } else if (dx.empty()) {
        m_p.setPen(s.textColour);
        m_p.drawText(QPointF(x0, y0), text);
    } else {
        m_p.setPen(s.textColour);
        double x = x0;
        for (qsizetype k = 0; k < text.size(); ++k) {
            m_p.drawText(QPointF(x, y0), QString(text[k]));
            x += advances[size_t(k)];
        }
    }
    if (rect && (options & ETO_CLIPPED))
        m_p.restore();
    if (updateCp) {
        // The current position moves by the text's width in logical units.
        const QTransform back = t.inverted();
        // The end point lies total times fontScale device units along the baseline angle and is
        // mapped back to logical coordinates.
        const QPointF end = origin + QPointF(std::cos(qDegreesToRadians(angle)), std::sin(qDegreesToRadians(angle))) *
                                         (total * fontScale);
        m_state.current = clamped(back.map(end));
    }
}

// The source rectangle is in image pixels and the destination in logical units; fit maps one onto
// the other, then logical to device to output. Example: source 10 by 10 onto a destination 20 wide
// and -10 high scales by 2 and -1, flipping the image vertically.
void Device::blit(const QImage &image, QRectF source, QRectF destination, uint32_t rop)
{
    if (image.isNull() || source.width() == 0 || source.height() == 0)
        return;
    applyClip();
    destination = QRectF(clamped(destination.topLeft()), clamped(destination.bottomRight()));
    // Maps the source rectangle onto the destination, mirrored when an
    // extent is negative.
    const QTransform fit = QTransform::fromTranslate(-source.left(), -source.top()) *
                           QTransform::fromScale(destination.width() / source.width(),
                                                 destination.height() / source.height()) *
                           QTransform::fromTranslate(destination.left(), destination.top());
    m_p.setTransform(fit * logicalToDevice() * m_out);
    // The four listed raster codes map to Qt raster operations; any other code, including a plain
    // copy, draws with SourceOver.
    switch (rop) {
    case 0x008800C6: m_p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case 0x00EE0086: m_p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case 0x00660046: m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case 0x00330008: m_p.setCompositionMode(QPainter::RasterOp_NotSource); break;
    default: m_p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
    // The target is the source rectangle itself, because fit already maps it onto the destination.
    m_p.drawImage(source, image, source.normalized());
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The destination rectangle is mapped to device coordinates and painted under m_out.
void Device::patBlt(QRectF destination, uint32_t rop)
{
    applyClip();
    const QPainterPath device = logicalToDevice().map(rectPath(normalised(destination)));
    m_p.setTransform(m_out);
    switch (rop) {
    case 0x00000042: m_p.fillPath(device, Qt::black); break;          // BLACKNESS
    case 0x00FF0062: m_p.fillPath(device, Qt::white); break;          // WHITENESS
    case 0x00550009:                                                  // DSTINVERT
        m_p.setCompositionMode(QPainter::RasterOp_NotDestination);
        m_p.fillPath(device, Qt::black);
        break;
    case 0x005A0049:                                                  // PATINVERT
        m_p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        m_p.fillPath(device, deviceBrush(m_state.brush));
        break;
    case 0x00AA0029: break;                                           // the destination unchanged
    // Drawing through fillWithBrush keeps hatch scaling and the opaque background.
    default: fillWithBrush(device, m_state.brush); break;             // PATCOPY and the rest
    }
    m_p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// The gradient is set in logical coordinates under the full transform, so it runs between the
// rectangle's own edges in any mapping; the raster mode is not applied.
void Device::gradientRect(QRectF r, QColor a, QColor b, bool vertical)
{
    applyClip();
    r = normalised(r);
    m_p.setTransform(logicalToDevice() * m_out);
    QLinearGradient g(r.topLeft(), vertical ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    m_p.fillRect(r, g);
}

// A flat fill in one colour under the full transform; the raster mode and any open path are not
// consulted.
void Device::fillTriangle(const QPointF points[3], QColor colour)
{
    applyClip();
    QPainterPath path(clamped(points[0]));
    path.lineTo(clamped(points[1]));
    path.lineTo(clamped(points[2]));
    path.closeSubpath();
    m_p.setTransform(logicalToDevice() * m_out);
    m_p.fillPath(path, colour);
}

} // namespace glyra::gdi
