/*
 * Replays the records of a Windows metafile onto a gdi::Device that draws through a QPainter.
 * PlayWindowsMetafile maps the placeable header's box (the window) onto the target rectangle (the
 * viewport), then hands each record from MetaRecordWalker to a single WmfPlayer. play() switches
 * on the record's function number and reads its little-endian parameters at byte offsets counted
 * from the record's start, so the first parameter sits at 6, after the size and function words.
 * Each case either changes the device's State, creates or removes an object in the device's table,
 * or calls a drawing method. m_used mirrors which table slots are taken, because the object
 * numbers in later records depend on the order in which objects were created and deleted.
 */
#include "glyra/gdidevice.h"
#include "glyra/metafileplayer.h"
#include "glyra/recordreader.h"

#include "toolbox/ansi.h"

#include <algorithm>

namespace glyra {

using namespace gdi;

namespace {

// Function numbers of the records play() handles; any other number reaches the default case and is
// skipped.
enum : uint16_t {
    META_SAVEDC = 0x001E, META_SETBKMODE = 0x0102, META_SETMAPMODE = 0x0103, META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106, META_RESTOREDC = 0x0127, META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B, META_SELECTCLIPREGION = 0x012C, META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E, META_DIBCREATEPATTERNBRUSH = 0x0142, META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9, META_SETBKCOLOR = 0x0201, META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B, META_SETWINDOWEXT = 0x020C, META_OFFSETWINDOWORG = 0x020F, META_LINETO = 0x0213,
    META_MOVETO = 0x0214, META_OFFSETCLIPRGN = 0x0220, META_FILLREGION = 0x0228, META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325, META_CREATEPALETTE = 0x00F7, META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB, META_CREATEBRUSHINDIRECT = 0x02FC, META_SCALEWINDOWEXT = 0x0410,
    META_EXCLUDECLIPRECT = 0x0415, META_INTERSECTCLIPRECT = 0x0416, META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B, META_SETPIXEL = 0x041F, META_FRAMEREGION = 0x0429, META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538, META_ROUNDRECT = 0x061C, META_PATBLT = 0x061D, META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817, META_PIE = 0x081A, META_CHORD = 0x0830, META_BITBLT = 0x0922, META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32, META_STRETCHBLT = 0x0B23, META_DIBSTRETCHBLT = 0x0B41, META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

class WmfPlayer {
public:
    explicit WmfPlayer(Device &device) : m_dev(device) {}

    void play(const TMetaRecord &record)
    {
        const RecordReader r(record.data);
        State &s = m_dev.state();
        // A record without its bitmap is 3 words longer than its function's
        // parameter count (the high byte of the function).
        const bool noBitmap = r.size() == size_t((record.type >> 8) + 3) * 2;
        switch (record.type) {
        case META_SAVEDC: m_dev.saveDC(); break;
        case META_RESTOREDC: m_dev.restoreDC(r.i16(6)); break;
        case META_SETBKMODE: s.bkMode = r.u16(6); break;
        case META_SETMAPMODE:
            // The placeable header fixes the scale; only the aspect rule counts.
            s.mapMode = r.u16(6) == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC;
            break;
        case META_SETROP2: s.rop2 = r.u16(6); break;
        case META_SETPOLYFILLMODE: s.polyFillMode = r.u16(6); break;
        case META_SETTEXTALIGN: s.textAlign = r.u16(6); break;
        case META_SETBKCOLOR: s.bkColour = colourRef(r.u32(6)); break;
        case META_SETTEXTCOLOR: s.textColour = colourRef(r.u32(6)); break;
        case META_SETWINDOWORG: s.windowOrg = QPointF(r.i16(8), r.i16(6)); break;
        case META_SETWINDOWEXT: s.windowExt = QSizeF(r.i16(8), r.i16(6)); break;
        case META_OFFSETWINDOWORG: s.windowOrg += QPointF(r.i16(8), r.i16(6)); break;
        case META_SCALEWINDOWEXT:
            // The words at 6 and 10 are the y and x divisors, and those at 8 and 12 the
            // multipliers; a zero divisor leaves the extent as it is. Example: a width of 1000
            // with multiplier 1 and divisor 2 becomes 500.
            if (r.i16(6) != 0 && r.i16(10) != 0)
                s.windowExt = QSizeF(s.windowExt.width() * r.i16(12) / r.i16(10),
                                     s.windowExt.height() * r.i16(8) / r.i16(6));
            break;
        case META_SELECTOBJECT: m_dev.selectObject(r.u16(6)); break;
        case META_SELECTCLIPREGION:
            // Only an index that names an existing object is selected; any other index drops the
            // clip.
            if (m_dev.object(r.u16(6)))
                m_dev.selectObject(r.u16(6));
            else
                m_dev.resetClip();
            break;
        case META_DELETEOBJECT:
            m_dev.deleteObject(r.u16(6));
            // Freeing the slot lets add() hand its number to the next object created; an index
            // past the table is only passed to the device.
            if (r.u16(6) < m_used.size())
                m_used[r.u16(6)] = false;
            break;
        case META_CREATEPENINDIRECT: {
            Object o;
            o.type = Object::PenObject;
            o.pen.style = r.u16(6);
            o.pen.width = r.i16(8);
            o.pen.colour = colourRef(r.u32(12));
            add(std::move(o));
            break;
        }
        case META_CREATEBRUSHINDIRECT: {
            Object o;
            o.type = Object::BrushObject;
            o.brush.style = r.u16(6);
            o.brush.colour = colourRef(r.u32(8));
            o.brush.hatch = r.u16(12);
            add(std::move(o));
            break;
        }
        // Style 5 marks a pattern brush; when the word at 6 is 3 the pattern is a device-dependent
        // bitmap at 10, otherwise the bytes from 10 are read as a packed DIB.
        case META_DIBCREATEPATTERNBRUSH: {
            Object o;
            o.type = Object::BrushObject;
            o.brush.style = 5;
            o.brush.pattern = r.u16(6) == 3 ? bitmap16(r, 10) : packedDibImage(r.bytes(10, r.size()));
            add(std::move(o));
            break;
        }
        case META_CREATEPATTERNBRUSH: {
            Object o;
            o.type = Object::BrushObject;
            o.brush.style = 5;
            // The bits start at byte 38, not right after the ten bytes of fields that bitmap16
            // reads.
            o.brush.pattern = bitmap16(r, 6, 6 + 32);
            add(std::move(o));
            break;
        }
        case META_CREATEFONTINDIRECT: {
            Object o;
            o.type = Object::FontObject;
            o.font.height = r.i16(6);
            o.font.width = r.i16(8);
            o.font.escapement = r.i16(10);
            o.font.weight = r.i16(14);
            o.font.italic = r.u8(16);
            o.font.underline = r.u8(17);
            o.font.strikeOut = r.u8(18);
            // The face name is at most 32 bytes from offset 24 and ends at the first zero byte;
            // each byte is read as Windows-1252.
            for (size_t k = 0; k < 32; ++k) {
                const uint8_t c = r.u8(24 + k);
                if (!c)
                    break;
                o.font.face += QChar(char32_t(toolbox::cp1252ToUnicode(c)));
            }
            add(std::move(o));
            break;
        }
        // A palette draws nothing, but it still takes a slot so that objects created after it get
        // the numbers the records use.
        case META_CREATEPALETTE: {
            Object o;
            o.type = Object::PaletteObject;
            add(std::move(o));
            break;
        }
        case META_CREATEREGION: {
            Object o;
            o.type = Object::RegionObject;
            o.region = region(r);
            add(std::move(o));
            break;
        }
        case META_LINETO: m_dev.lineTo(QPointF(r.i16(8), r.i16(6))); break;
        case META_MOVETO: m_dev.moveTo(QPointF(r.i16(8), r.i16(6))); break;
        case META_RECTANGLE: m_dev.rectangle(box(r, 6)); break;
        case META_ELLIPSE: m_dev.ellipse(box(r, 6)); break;
        case META_ROUNDRECT: m_dev.roundRect(box(r, 10), QSizeF(r.i16(8), r.i16(6))); break;
        case META_ARC: case META_PIE: case META_CHORD:
            m_dev.arc(record.type == META_ARC ? Device::Arc : record.type == META_PIE ? Device::Pie : Device::Chord,
                      box(r, 14), QPointF(r.i16(12), r.i16(10)), QPointF(r.i16(8), r.i16(6)));
            break;
        // The points are x-then-y word pairs from byte 8; the count at 6 is capped by what the
        // record's bytes hold.
        case META_POLYGON: m_dev.polygon({points(r, 8, r.u16(6))}); break;
        case META_POLYLINE: m_dev.polyline(points(r, 8, r.u16(6)), false); break;
        case META_POLYPOLYGON: {
            // The polygon count is at 6, that many point counts follow from 8, then all the
            // points. Example: counts 3 and 4 put the points at 12; the first polygon takes 12
            // bytes, so the second starts at 24. The loop also stops once `at` leaves the record.
            const uint16_t n = uint16_t(r.fitting(8, r.u16(6), 2));
            size_t at = 8 + 2 * size_t(n);
            std::vector<std::vector<QPointF>> polys;
            for (uint16_t k = 0; k < n && at < r.size(); ++k) {
                polys.push_back(points(r, at, r.u16(8 + 2 * k)));
                at += 4 * size_t(r.u16(8 + 2 * k));
            }
            m_dev.polygon(polys);
            break;
        }
        case META_SETPIXEL: m_dev.setPixel(QPointF(r.i16(12), r.i16(10)), colourRef(r.u32(6))); break;
        case META_INTERSECTCLIPRECT: m_dev.intersectClipRect(box(r, 6)); break;
        case META_EXCLUDECLIPRECT: m_dev.excludeClipRect(box(r, 6)); break;
        case META_OFFSETCLIPRGN: m_dev.offsetClip(QPointF(r.i16(8), r.i16(6))); break;
        case META_FILLREGION: case META_PAINTREGION: case META_FRAMEREGION: {
            const Object *rgn = m_dev.object(r.u16(6));
            // A handle that names no object, or an object that is no region, draws nothing.
            if (!rgn || rgn->type != Object::RegionObject)
                break;
            Brush brush = s.brush;
            // PaintRegion fills with the selected brush; FillRegion and FrameRegion name a brush
            // at 8 and fall back to the selected one when that object is no brush.
            if (record.type != META_PAINTREGION) {
                const Object *b = m_dev.object(r.u16(8));
                if (b && b->type == Object::BrushObject)
                    brush = b->brush;
            }
            QPainterPath area = rgn->region;
            if (record.type == META_FRAMEREGION) {
                QPainterPathStroker stroker;
                // Intersecting the stroke with the region keeps only the stroke's inner half, so
                // the frame stays inside the region; its width is the word at 12, at least 1.
                stroker.setWidth(std::max<int>(1, r.i16(12)));
                area = stroker.createStroke(area).intersected(area);
            }
            m_dev.fillRegion(area, brush);
            break;
        }
        case META_TEXTOUT: {
            const uint16_t n = uint16_t(r.fitting(8, r.u16(6), 1));
            // The string is padded to an even length, and y and then x follow it. Example: 5
            // characters give after = 8 + 6 = 14, with y at 14 and x at 16.
            const size_t after = 8 + ((size_t(n) + 1) & ~size_t(1));
            m_dev.textOut(QPointF(r.i16(after + 2), r.i16(after)), ansi(r, 8, n), {}, 0, nullptr);
            break;
        }
        case META_EXTTEXTOUT: {
            const uint16_t options = r.u16(12);
            const uint16_t n = r.u16(10);
            size_t at = 14;
            QRectF rect;
            // When either of these option bits is set, a rectangle of four words (left, top,
            // right, bottom) comes before the string.
            const bool hasRect = options & 0x6;
            if (hasRect) {
                rect = QRectF(QPointF(r.i16(14), r.i16(16)), QPointF(r.i16(18), r.i16(20)));
                at += 8;
            }
            const uint16_t chars = uint16_t(r.fitting(at, n, 1));
            const QString text = ansi(r, at, chars);
            // As in TextOut, the string is padded to an even length; the spacing words that follow
            // number at most one per character, and fewer when the record ends early.
            at += (size_t(chars) + 1) & ~size_t(1);
            std::vector<double> dx;
            for (uint64_t k = 0; k < r.fitting(at, chars, 2); ++k)
                dx.push_back(r.i16(at + 2 * k));
            m_dev.textOut(QPointF(r.i16(8), r.i16(6)), text, dx, options, hasRect ? &rect : nullptr);
            break;
        }
        case META_PATBLT:
            m_dev.patBlt(QRectF(r.i16(16), r.i16(14), r.i16(12), r.i16(10)), r.u32(6));
            break;
        case META_BITBLT: case META_DIBBITBLT: {
            const uint32_t rop = r.u32(6);
            // Without a bitmap the record has one more word before the source point, so the
            // destination's height, width, y and x start at 16 instead of 14.
            const size_t p = noBitmap ? 16 : 14;
            const QRectF dest(r.i16(p + 6), r.i16(p + 4), r.i16(p + 2), r.i16(p));
            // A record without a bitmap only applies its raster operation to the destination.
            if (noBitmap) {
                m_dev.patBlt(dest, rop);
                break;
            }
            const QImage image = record.type == META_DIBBITBLT ? packedDibImage(r.bytes(22, r.size())) : bitmap16(r, 22);
            // The source takes the destination's size: BitBlt does not stretch.
            m_dev.blit(image, QRectF(r.i16(12), r.i16(10), dest.width(), dest.height()), dest, rop);
            break;
        }
        case META_STRETCHBLT: case META_DIBSTRETCHBLT: {
            const uint32_t rop = r.u32(6);
            // The same shift as for BitBlt applies: the destination fields start at 20 without a
            // bitmap and at 18 with one.
            const size_t p = noBitmap ? 20 : 18;
            const QRectF dest(r.i16(p + 6), r.i16(p + 4), r.i16(p + 2), r.i16(p));
            if (noBitmap) {
                m_dev.patBlt(dest, rop);
                break;
            }
            const QImage image =
                record.type == META_DIBSTRETCHBLT ? packedDibImage(r.bytes(26, r.size())) : bitmap16(r, 26);
            m_dev.blit(image, QRectF(r.i16(16), r.i16(14), r.i16(12), r.i16(10)), dest, rop);
            break;
        }
        case META_STRETCHDIB: {
            const QImage image = packedDibImage(r.bytes(28, r.size()));
            QRectF src(r.i16(18), r.i16(16), r.i16(14), r.i16(12));
            if (!image.isNull())
                src.moveTop(image.height() - src.top() - src.height());
            m_dev.blit(image, src, QRectF(r.i16(26), r.i16(24), r.i16(22), r.i16(20)), r.u32(6));
            break;
        }
        case META_SETDIBTODEV: {
            const QImage image = packedDibImage(r.bytes(24, r.size()));
            QRectF src(r.i16(14), r.i16(12), r.i16(18), r.i16(16));
            if (!image.isNull())
                src.moveTop(image.height() - src.top() - src.height());
            // The copy is unscaled: the destination takes the source's size, with the fixed raster
            // operation given here.
            m_dev.blit(image, src, QRectF(r.i16(22), r.i16(20), src.width(), src.height()), 0x00CC0020);
            break;
        }
        default:
            break; // escapes, palettes, mapper flags: nothing to draw
        }
    }

private:
    // New objects take the lowest free slot of the table.
    void add(Object o)
    {
        // Example: with slots taken, free and taken, the new object goes to slot 1; with all of
        // them taken, it goes to a new slot at the end.
        size_t slot = 0;
        while (slot < m_used.size() && m_used[slot])
            ++slot;
        // Once kMaxObjects slots are taken, new objects are dropped and not stored.
        if (slot >= kMaxObjects)
            return;
        if (slot == m_used.size())
            m_used.push_back(false);
        m_used[slot] = true;
        m_dev.setObject(uint32_t(slot), std::move(o));
    }

    // Rectangles are stored bottom, right, top, left.
    static QRectF box(const RecordReader &r, size_t at)
    {
        // The rectangle runs from (left, top), read at at+6 and at+4, to (right, bottom), read at
        // at+2 and at.
        return QRectF(QPointF(r.i16(at + 6), r.i16(at + 4)), QPointF(r.i16(at + 2), r.i16(at)));
    }

    static std::vector<QPointF> points(const RecordReader &r, size_t at, uint64_t count)
    {
        // Each point is an x and a y word, 4 bytes.
        count = r.fitting(at, count, 4);
        std::vector<QPointF> out;
        out.reserve(count);
        for (uint64_t k = 0; k < count; ++k)
            out.emplace_back(r.i16(at + 4 * k), r.i16(at + 4 * k + 2));
        return out;
    }

    static QString ansi(const RecordReader &r, size_t at, size_t n)
    {
        QString s;
        for (size_t k = 0; k < n; ++k)
            s += QChar(char32_t(toolbox::cp1252ToUnicode(r.u8(at + k))));
        return s;
    }

    // A device-dependent bitmap: type, width, height, bytes a row, planes,
    // bits a pixel, then the rows top-down.
    QImage bitmap16(const RecordReader &r, size_t at, size_t bitsAt = 0) const
    {
        const int w = r.i16(at + 2), h = r.i16(at + 4), stride = r.i16(at + 6);
        const int bpp = r.u8(at + 9);
        // A zero bitsAt means the rows follow the ten bytes of fields directly.
        if (!bitsAt)
            bitsAt = at + 10;
        // Refused, giving an empty image: non-positive sizes; rows too short for their pixels (a
        // width of 10 at 1 bit needs a stride of at least 2); bits that run past the record; and
        // depths other than 1, 24 and 32.
        if (w <= 0 || h <= 0 || stride <= 0 || uint64_t(stride) * 8 < uint64_t(w) * bpp ||
            !r.has(bitsAt, uint64_t(stride) * uint64_t(h)) || (bpp != 1 && bpp != 24 && bpp != 32))
            return {};
        QImage image(w, h, QImage::Format_RGB32);
        // Monochrome bits take the current colours: a clear bit gets the text colour and a set bit
        // the background colour.
        const QRgb zero = m_dev.state().textColour.rgb(), one = m_dev.state().bkColour.rgb();
        for (int y = 0; y < h; ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            const size_t row = bitsAt + size_t(y) * size_t(stride);
            for (int x = 0; x < w; ++x) {
                if (bpp == 1)
                    line[x] = (r.u8(row + x / 8) & (0x80 >> (x % 8))) ? one : zero;
                else {
                    const size_t p = row + size_t(x) * (bpp / 8);
                    // Multi-byte pixels are stored blue, green, red.
                    line[x] = qRgb(r.u8(p + 2), r.u8(p + 1), r.u8(p));
                }
            }
        }
        return image;
    }

    // A region object: its scans of left-right pairs between a top and a
    // bottom, in logical units.
    static QPainterPath region(const RecordReader &r)
    {
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        // The scan count is at 16, the bounding box at 20 to 26, and the scans start at 28.
        const uint16_t scans = r.u16(16);
        size_t at = 28;
        for (uint16_t k = 0; k < scans && r.has(at, 6); ++k) {
            const uint16_t count = r.u16(at);
            const int top = r.i16(at + 2), bottom = r.i16(at + 4);
            const uint64_t pairs = r.fitting(at + 6, count / 2, 4);
            for (uint64_t p = 0; p < pairs; ++p)
                path.addRect(QRectF(QPointF(r.i16(at + 6 + 4 * p), top), QPointF(r.i16(at + 8 + 4 * p), bottom)));
            // Each scan is its count, top and bottom, then the count's words of left-right pairs,
            // then the count again: a count of 2 takes 6 + 4 + 2 = 12 bytes.
            at += 6 + 2 * size_t(count) + 2;
        }
        // A region with no scans is its bounding box.
        if (scans == 0) {
            const QRectF bounds(QPointF(r.i16(20), r.i16(22)), QPointF(r.i16(24), r.i16(26)));
            path.addRect(bounds.normalized());
        }
        // simplified() merges the per-scan rectangles into one outline.
        return path.simplified();
    }

    Device &m_dev;
    std::vector<bool> m_used;
};

} // namespace

namespace detail {

void PlayWindowsMetafile(QPainter &painter, std::string_view data, const TMetafileInfo &info, const QRectF &target)
{
    const QTransform base = painter.transform();
    // Drawing coordinates are taken relative to the target's top-left corner, then mapped by the
    // transform the painter already had.
    const QTransform out = QTransform::fromTranslate(target.left(), target.top()) * base;
    // The device gets screen pixels per millimetre and the target in device coordinates.
    Device device(painter, out, QSizeF(kScreenDpi / 25.4, kScreenDpi / 25.4), base.mapRect(target));
    // The placeable header's box is the window, the target the viewport;
    // the metafile's own window records replace the window.
    State &s = device.state();
    s.mapMode = MM_ANISOTROPIC;
    s.windowOrg = QPointF(info.box[0], info.box[1]);
    s.windowExt = QSizeF(info.box[2] - info.box[0], info.box[3] - info.box[1]);
    s.viewportOrg = QPointF(0, 0);
    // Example: a box from (0,0) to (1000,500) played into a 200 by 100 target scales each logical
    // unit by 0.2.
    s.viewportExt = target.size();
    WmfPlayer player(device);
    MetaRecordWalker walker(data, info);
    TMetaRecord record;
    while (walker.Next(record))
        player.play(record);
}

} // namespace detail

} // namespace glyra
