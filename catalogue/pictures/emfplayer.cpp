/*
 * Plays the records of an enhanced metafile onto a QPainter through gdi::Device.
 * PlayEnhancedMetafile derives pixels per millimetre from the header, builds the transform that
 * maps the metafile's frame onto the target rectangle, and hands each record from
 * MetaRecordWalker, in order, to EmfPlayer::play. play reads fields at fixed byte offsets with
 * RecordReader. It either changes the device's State (map mode, extents, origins, transforms,
 * colours, modes) or calls the Device's drawing, path, clipping and object-table methods. Objects
 * are stored by index when created and take effect only when a later record selects them, so
 * record order carries the drawing. PlayMetafile picks this player or the Windows metafile one by
 * info.enhanced.
 */
#include "glyra/gdidevice.h"
#include "glyra/metafileplayer.h"
#include "glyra/recordreader.h"

#include "toolbox/ansi.h"

#include <cmath>

namespace glyra {

using namespace gdi;

namespace {

// Values run on from each explicit number, and play() relies on the order: the five 16-bit poly
// types sit in the same order as their 32-bit counterparts, and both 16-bit poly-poly types come
// after EMR_POLYPOLYLINE and EMR_POLYPOLYGON.
enum : uint32_t {
    EMR_HEADER = 1, EMR_POLYBEZIER, EMR_POLYGON, EMR_POLYLINE, EMR_POLYBEZIERTO, EMR_POLYLINETO, EMR_POLYPOLYLINE,
    EMR_POLYPOLYGON, EMR_SETWINDOWEXTEX, EMR_SETWINDOWORGEX, EMR_SETVIEWPORTEXTEX, EMR_SETVIEWPORTORGEX,
    EMR_SETBRUSHORGEX, EMR_EOF, EMR_SETPIXELV, EMR_SETMAPPERFLAGS, EMR_SETMAPMODE, EMR_SETBKMODE,
    EMR_SETPOLYFILLMODE, EMR_SETROP2, EMR_SETSTRETCHBLTMODE, EMR_SETTEXTALIGN, EMR_SETCOLORADJUSTMENT,
    EMR_SETTEXTCOLOR, EMR_SETBKCOLOR, EMR_OFFSETCLIPRGN, EMR_MOVETOEX, EMR_SETMETARGN, EMR_EXCLUDECLIPRECT,
    EMR_INTERSECTCLIPRECT, EMR_SCALEVIEWPORTEXTEX, EMR_SCALEWINDOWEXTEX, EMR_SAVEDC, EMR_RESTOREDC,
    EMR_SETWORLDTRANSFORM, EMR_MODIFYWORLDTRANSFORM, EMR_SELECTOBJECT, EMR_CREATEPEN, EMR_CREATEBRUSHINDIRECT,
    EMR_DELETEOBJECT, EMR_ANGLEARC, EMR_ELLIPSE, EMR_RECTANGLE, EMR_ROUNDRECT, EMR_ARC, EMR_CHORD, EMR_PIE,
    EMR_SELECTPALETTE, EMR_CREATEPALETTE, EMR_SETPALETTEENTRIES, EMR_RESIZEPALETTE, EMR_REALIZEPALETTE,
    EMR_EXTFLOODFILL, EMR_LINETO, EMR_ARCTO, EMR_POLYDRAW, EMR_SETARCDIRECTION, EMR_SETMITERLIMIT, EMR_BEGINPATH,
    EMR_ENDPATH, EMR_CLOSEFIGURE, EMR_FILLPATH, EMR_STROKEANDFILLPATH, EMR_STROKEPATH, EMR_FLATTENPATH,
    EMR_WIDENPATH, EMR_SELECTCLIPPATH, EMR_ABORTPATH,
    EMR_GDICOMMENT = 70, EMR_FILLRGN, EMR_FRAMERGN, EMR_INVERTRGN, EMR_PAINTRGN, EMR_EXTSELECTCLIPRGN, EMR_BITBLT,
    EMR_STRETCHBLT, EMR_MASKBLT, EMR_PLGBLT, EMR_SETDIBITSTODEVICE, EMR_STRETCHDIBITS, EMR_EXTCREATEFONTINDIRECTW,
    EMR_EXTTEXTOUTA, EMR_EXTTEXTOUTW, EMR_POLYBEZIER16, EMR_POLYGON16, EMR_POLYLINE16, EMR_POLYBEZIERTO16,
    EMR_POLYLINETO16, EMR_POLYPOLYLINE16, EMR_POLYPOLYGON16, EMR_POLYDRAW16, EMR_CREATEMONOBRUSH,
    EMR_CREATEDIBPATTERNBRUSHPT, EMR_EXTCREATEPEN, EMR_POLYTEXTOUTA, EMR_POLYTEXTOUTW,
    EMR_SMALLTEXTOUT = 108, EMR_ALPHABLEND = 114, EMR_TRANSPARENTBLT = 116, EMR_GRADIENTFILL = 118,
};

// The high bit of an object index marks a stock object; the remaining bits are its stock number.
constexpr uint32_t kStockFlag = 0x80000000u;

// Keeps no state of its own; everything a record changes lives in the Device, which must outlive
// the player.
class EmfPlayer {
public:
    EmfPlayer(Device &device) : m_dev(device) {}

    void play(const TMetaRecord &record)
    {
        // Offsets count from the start of the record, so the first parameter after type and size
        // is at 8.
        const RecordReader r(record.data);
        State &s = m_dev.state();
        switch (record.type) {
        case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
            // Points follow the bounds rectangle and the count at 24, starting at 28: 8 bytes
            // each, or 4 for the 16-bit types.
            poly(record.type, points(r, 28, r.u32(24), false));
            break;
        case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
        case EMR_POLYLINETO16:
            // Maps a 16-bit type onto its 32-bit twin, e.g. EMR_POLYGON16 - EMR_POLYBEZIER16 +
            // EMR_POLYBEZIER = EMR_POLYGON, so poly() needs only one switch.
            poly(record.type - EMR_POLYBEZIER16 + EMR_POLYBEZIER, points(r, 28, r.u32(24), true));
            break;
        case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16:
            // Of these four types, only the two 16-bit ones are at or above EMR_POLYPOLYLINE16.
            polyPoly(r, record.type == EMR_POLYPOLYGON || record.type == EMR_POLYPOLYGON16,
                     record.type >= EMR_POLYPOLYLINE16);
            break;
        case EMR_POLYDRAW: case EMR_POLYDRAW16: {
            const bool small = record.type == EMR_POLYDRAW16;
            // Each item is a point plus one type byte (5 or 9 bytes), and all type bytes follow
            // all points; e.g. 3 small points fill bytes 28 to 39 and their types sit at 40, 41
            // and 42.
            const uint32_t count = uint32_t(r.fitting(28, r.u32(24), small ? 5 : 9));
            const std::vector<QPointF> pts = points(r, 28, count, small);
            std::vector<uint8_t> types(count);
            const size_t typesAt = 28 + size_t(count) * (small ? 4 : 8);
            for (uint32_t k = 0; k < count; ++k)
                types[k] = r.u8(typesAt + k);
            m_dev.polyDraw(pts, types);
            break;
        }
        // Extents count only in the two scalable map modes; set in any
        // other, they are ignored.
        case EMR_SETWINDOWEXTEX:
            // MM_ISOTROPIC and MM_ANISOTROPIC are the two highest modes EMR_SETMAPMODE accepts, so
            // >= picks exactly them.
            if (s.mapMode >= MM_ISOTROPIC)
                s.windowExt = QSizeF(r.i32(8), r.i32(12));
            break;
        case EMR_SETWINDOWORGEX: s.windowOrg = QPointF(r.i32(8), r.i32(12)); break;
        case EMR_SETVIEWPORTEXTEX:
            if (s.mapMode >= MM_ISOTROPIC)
                s.viewportExt = QSizeF(r.i32(8), r.i32(12));
            break;
        case EMR_SETVIEWPORTORGEX: s.viewportOrg = QPointF(r.i32(8), r.i32(12)); break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            // Numerators are at 8 and 16 and denominators at 12 and 20; a zero denominator skips
            // the record. Example: an extent of 100 x 200 scaled by 3/2 and 1/4 becomes 150 x 50.
            const int32_t xd = r.i32(12), yd = r.i32(20);
            if (xd == 0 || yd == 0 || s.mapMode < MM_ISOTROPIC)
                break;
            QSizeF &ext = record.type == EMR_SCALEVIEWPORTEXTEX ? s.viewportExt : s.windowExt;
            ext = QSizeF(ext.width() * r.i32(8) / xd, ext.height() * r.i32(16) / yd);
            break;
        }
        case EMR_SETPIXELV: m_dev.setPixel(QPointF(r.i32(8), r.i32(12)), colourRef(r.u32(16))); break;
        case EMR_SETMAPMODE: {
            const uint32_t mode = r.u32(8);
            // An out-of-range mode is ignored, and the previous mode stays.
            if (mode >= MM_TEXT && mode <= MM_ANISOTROPIC)
                s.mapMode = int(mode);
            break;
        }
        case EMR_SETBKMODE: s.bkMode = int(r.u32(8)); break;
        case EMR_SETPOLYFILLMODE: s.polyFillMode = int(r.u32(8)); break;
        case EMR_SETROP2: s.rop2 = int(r.u32(8)); break;
        case EMR_SETTEXTALIGN: s.textAlign = r.u32(8); break;
        case EMR_SETTEXTCOLOR: s.textColour = colourRef(r.u32(8)); break;
        case EMR_SETBKCOLOR: s.bkColour = colourRef(r.u32(8)); break;
        case EMR_OFFSETCLIPRGN: m_dev.offsetClip(QPointF(r.i32(8), r.i32(12))); break;
        case EMR_MOVETOEX: m_dev.moveTo(QPointF(r.i32(8), r.i32(12))); break;
        case EMR_EXCLUDECLIPRECT: m_dev.excludeClipRect(rect(r, 8)); break;
        case EMR_INTERSECTCLIPRECT: m_dev.intersectClipRect(rect(r, 8)); break;
        case EMR_SAVEDC: m_dev.saveDC(); break;
        case EMR_RESTOREDC: m_dev.restoreDC(r.i32(8)); break;
        case EMR_SETWORLDTRANSFORM: s.world = xform(r, 8); break;
        case EMR_MODIFYWORLDTRANSFORM:
            // The mode at 32 follows the 24-byte XFORM: 1 resets, 2 applies the new transform
            // before the current one, 3 applies it after, 4 replaces it; any other value changes
            // nothing.
            switch (r.u32(32)) {
            case 1: s.world = QTransform(); break;
            case 2: s.world = xform(r, 8) * s.world; break;
            case 3: s.world = s.world * xform(r, 8); break;
            case 4: s.world = xform(r, 8); break;
            default: break;
            }
            break;
        case EMR_SELECTOBJECT: {
            const uint32_t index = r.u32(8);
            if (index & kStockFlag)
                m_dev.selectStockObject(index & ~kStockFlag);
            else
                m_dev.selectObject(index);
            break;
        }
        case EMR_CREATEPEN: {
            Object o;
            o.type = Object::PenObject;
            // Index at 8, style at 12, width as the x of a point at 16, colour at 24.
            o.pen.style = r.u32(12);
            o.pen.width = r.i32(16);
            o.pen.colour = colourRef(r.u32(24));
            m_dev.setObject(r.u32(8), o);
            break;
        }
        case EMR_EXTCREATEPEN: {
            Object o;
            o.type = Object::PenObject;
            o.pen.style = r.u32(28);
            o.pen.width = r.u32(32);
            o.pen.colour = colourRef(r.u32(40));
            if (r.u32(36) == 1) // BS_NULL: nothing drawn
                o.pen.style = (o.pen.style & ~0x0Fu) | 5;
            // User dash lengths start at 52, four bytes each; at most 16 are kept.
            const uint32_t n = uint32_t(r.fitting(52, r.u32(48), 4));
            for (uint32_t k = 0; k < n && k < 16; ++k)
                o.pen.userDashes.push_back(r.u32(52 + 4 * k));
            m_dev.setObject(r.u32(8), o);
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            Object o;
            o.type = Object::BrushObject;
            o.brush.style = r.u32(12);
            o.brush.colour = colourRef(r.u32(16));
            o.brush.hatch = r.u32(20);
            m_dev.setObject(r.u32(8), o);
            break;
        }
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT: {
            Object o;
            o.type = Object::BrushObject;
            // Monochrome and DIB pattern brushes are stored alike: a pattern style with the bitmap
            // read through the offset and size fields at 16, 20, 24 and 28.
            o.brush.style = 5;
            o.brush.pattern = dib(r, 16, 20, 24, 28);
            m_dev.setObject(r.u32(8), o);
            break;
        }
        case EMR_CREATEPALETTE: {
            Object o;
            // A palette keeps no colours; the entry only occupies its index in the object table.
            o.type = Object::PaletteObject;
            m_dev.setObject(r.u32(8), o);
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            Object o;
            o.type = Object::FontObject;
            o.font.height = r.i32(12);
            o.font.width = r.i32(16);
            o.font.escapement = r.i32(20);
            o.font.weight = r.i32(28);
            o.font.italic = r.u8(32);
            o.font.underline = r.u8(33);
            o.font.strikeOut = r.u8(34);
            // The face name is at most 32 UTF-16 units from 40, ending at the first NUL.
            for (size_t k = 0; k < 32; ++k) {
                const char16_t c = r.u16(40 + 2 * k);
                if (!c)
                    break;
                o.font.face += QChar(c);
            }
            m_dev.setObject(r.u32(8), o);
            break;
        }
        case EMR_DELETEOBJECT: m_dev.deleteObject(r.u32(8)); break;
        case EMR_ANGLEARC:
            m_dev.angleArc(QPointF(r.i32(8), r.i32(12)), r.u32(16), r.f32(20), r.f32(24));
            break;
        case EMR_ELLIPSE: m_dev.ellipse(rect(r, 8)); break;
        case EMR_RECTANGLE: m_dev.rectangle(rect(r, 8)); break;
        case EMR_ROUNDRECT: m_dev.roundRect(rect(r, 8), QSizeF(r.i32(24), r.i32(28))); break;
        case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
            const Device::ArcKind kind = record.type == EMR_ARC     ? Device::Arc
                                         : record.type == EMR_CHORD ? Device::Chord
                                         : record.type == EMR_PIE   ? Device::Pie
                                                                    : Device::ArcTo;
            m_dev.arc(kind, rect(r, 8), QPointF(r.i32(24), r.i32(28)), QPointF(r.i32(32), r.i32(36)));
            break;
        }
        case EMR_LINETO: m_dev.lineTo(QPointF(r.i32(8), r.i32(12))); break;
        case EMR_SETARCDIRECTION: s.clockwise = r.u32(8) == 2; break;
        case EMR_BEGINPATH: m_dev.beginPath(); break;
        case EMR_ENDPATH: m_dev.endPath(); break;
        case EMR_CLOSEFIGURE: m_dev.closeFigure(); break;
        case EMR_FILLPATH: m_dev.fillPath(); break;
        case EMR_STROKEANDFILLPATH: m_dev.strokeAndFillPath(); break;
        case EMR_STROKEPATH: m_dev.strokePath(); break;
        case EMR_WIDENPATH: m_dev.widenPath(); break;
        case EMR_SELECTCLIPPATH: m_dev.selectClipPath(int(r.u32(8))); break;
        case EMR_ABORTPATH: m_dev.abortPath(); break;
        case EMR_FILLRGN: {
            const Object *o = m_dev.object(r.u32(28));
            // The brush index at 28 must name a brush object; otherwise the currently selected
            // brush is used.
            Brush brush = o && o->type == Object::BrushObject ? o->brush : s.brush;
            m_dev.fillRegion(region(r, 32, r.u32(24)), brush);
            break;
        }
        case EMR_PAINTRGN: m_dev.fillRegion(region(r, 28, r.u32(24)), s.brush); break;
        case EMR_FRAMERGN: {
            const Object *o = m_dev.object(r.u32(28));
            Brush brush = o && o->type == Object::BrushObject ? o->brush : s.brush;
            const QPainterPath inner = region(r, 40, r.u32(24));
            QPainterPathStroker stroker;
            // The stroke is intersected with the region itself, so the frame lies inside it; the
            // width read at 32 is at least 1.
            stroker.setWidth(std::max(1, r.i32(32)));
            m_dev.fillRegion(stroker.createStroke(inner).intersected(inner), brush);
            break;
        }
        case EMR_EXTSELECTCLIPRGN: {
            const uint32_t size = r.u32(8), mode = r.u32(12);
            // An empty region with RGN_COPY restores the default clip instead of clipping to
            // nothing.
            if (size == 0 && mode == RGN_COPY) {
                m_dev.resetClip();
            } else {
                const QPainterPath rgn = region(r, 16, size);
                m_dev.selectClipRegion(&rgn, int(mode));
            }
            break;
        }
        case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_ALPHABLEND: case EMR_TRANSPARENTBLT: {
            const QRectF dest(r.i32(24), r.i32(28), r.i32(32), r.i32(36));
            // Only BITBLT and STRETCHBLT carry a raster operation at 40; the others copy the
            // source (SRCCOPY), and TRANSPARENTBLT uses 40 for its transparent colour.
            const uint32_t rop = record.type == EMR_BITBLT || record.type == EMR_STRETCHBLT ? r.u32(40) : 0x00CC0020;
            // A zero bitmap size at 88 means there is no source, so only the destination is
            // painted with the operation.
            if (r.u32(88) == 0) {
                m_dev.patBlt(dest, rop);
                break;
            }
            QImage image = dib(r, 84, 88, 92, 96, record.type == EMR_ALPHABLEND);
            // Pixels matching the key colour, with alpha ignored, become fully transparent; the
            // image is converted to ARGB32 first so it can hold that.
            if (record.type == EMR_TRANSPARENTBLT && !image.isNull()) {
                const QRgb key = colourRef(r.u32(40)).rgb();
                image = image.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < image.height(); ++y) {
                    QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                    for (int x = 0; x < image.width(); ++x)
                        if ((line[x] | 0xFF000000u) == (key | 0xFF000000u))
                            line[x] = 0;
                }
            }
            const bool stretch = record.type != EMR_BITBLT;
            // BITBLT copies a source as large as the destination; the stretching types read the
            // source size at 100 and 104.
            const QRectF src(r.i32(44), r.i32(48), stretch ? r.i32(100) : dest.width(),
                             stretch ? r.i32(104) : dest.height());
            m_dev.blit(image, src, dest, rop);
            break;
        }
        case EMR_STRETCHDIBITS: {
            const QImage image = dib(r, 48, 52, 56, 60);
            const QRectF src(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
            const QRectF dest(r.i32(24), r.i32(28), r.i32(72), r.i32(76));
            // The stretched destination size is at 72 and 76, and the raster operation is at 68.
            m_dev.blit(image, sourceFromBottom(image, src), dest, r.u32(68));
            break;
        }
        case EMR_SETDIBITSTODEVICE: {
            const QImage image = dib(r, 48, 52, 56, 60);
            const QRectF src(r.i32(32), r.i32(36), r.i32(40), r.i32(44));
            // Nothing is stretched: the destination takes the source's size and is copied with
            // SRCCOPY.
            m_dev.blit(image, sourceFromBottom(image, src), QRectF(r.i32(24), r.i32(28), src.width(), src.height()),
                       0x00CC0020);
            break;
        }
        case EMR_EXTTEXTOUTA: case EMR_EXTTEXTOUTW: textOut(r, 36, record.type == EMR_EXTTEXTOUTW); break;
        case EMR_POLYTEXTOUTA: case EMR_POLYTEXTOUTW: {
            // Each EMRTEXT is 40 bytes, one after another from 36; their string offsets still
            // count from the record's start.
            const uint32_t n = uint32_t(r.fitting(36, r.u32(32), 40));
            for (uint32_t k = 0; k < n; ++k)
                textOut(r, 36 + 40 * k, record.type == EMR_POLYTEXTOUTW);
            break;
        }
        case EMR_SMALLTEXTOUT: smallTextOut(r); break;
        case EMR_GRADIENTFILL: gradientFill(r); break;
        default:
            break; // palettes, colour adjustment, comments: nothing to draw
        }
    }

private:
    static QRectF rect(const RecordReader &r, size_t at)
    {
        // RECTL order is left, top, right, bottom; the width comes out as right minus left.
        return QRectF(QPointF(r.i32(at), r.i32(at + 4)), QPointF(r.i32(at + 8), r.i32(at + 12)));
    }

    static QTransform xform(const RecordReader &r, size_t at)
    {
        double m[6];
        for (int k = 0; k < 6; ++k) {
            m[k] = r.f32(at + 4 * k);
            // One non-finite or huge component (beyond 1e7) discards the whole transform for the
            // identity.
            if (!std::isfinite(m[k]) || std::abs(m[k]) > 1e7)
                return QTransform();
        }
        return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
    }

    static std::vector<QPointF> points(const RecordReader &r, size_t at, uint64_t count, bool small)
    {
        // count is trimmed to the points that fit in the record.
        count = r.fitting(at, count, small ? 4 : 8);
        std::vector<QPointF> out;
        out.reserve(count);
        for (uint64_t k = 0; k < count; ++k) {
            if (small)
                out.emplace_back(r.i16(at + 4 * k), r.i16(at + 4 * k + 2));
            else
                out.emplace_back(r.i32(at + 8 * k), r.i32(at + 8 * k + 4));
        }
        return out;
    }

    void poly(uint32_t type, const std::vector<QPointF> &pts)
    {
        switch (type) {
        case EMR_POLYBEZIER: m_dev.polyBezier(pts, false); break;
        case EMR_POLYGON: m_dev.polygon({pts}); break;
        case EMR_POLYLINE: m_dev.polyline(pts, false); break;
        case EMR_POLYBEZIERTO: m_dev.polyBezier(pts, true); break;
        case EMR_POLYLINETO: m_dev.polyline(pts, true); break;
        default: break;
        }
    }

    void polyPoly(const RecordReader &r, bool polygon, bool small)
    {
        // Counts of 4 bytes each start at 32, and the points follow them; each figure takes its
        // count, cut to what is left. Example: counts 3 and 4 with only 5 points give figures of 3
        // and 2 points.
        const uint32_t n = uint32_t(r.fitting(32, r.u32(24), 4));
        const size_t pointsAt = 32 + size_t(n) * 4;
        const std::vector<QPointF> all = points(r, pointsAt, r.u32(28), small);
        std::vector<std::vector<QPointF>> polys;
        size_t used = 0;
        for (uint32_t k = 0; k < n && used < all.size(); ++k) {
            const size_t c = std::min<size_t>(r.u32(32 + 4 * k), all.size() - used);
            polys.emplace_back(all.begin() + used, all.begin() + used + c);
            used += c;
        }
        // Polygons go to the device together in one call; polylines go one by one and are not
        // joined.
        if (polygon) {
            m_dev.polygon(polys);
        } else {
            for (const auto &p : polys)
                m_dev.polyline(p, false);
        }
    }

    static QImage dib(const RecordReader &r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits,
                      bool alpha = false)
    {
        const std::string_view info = r.bytes(r.u32(offBmi), r.u32(cbBmi));
        const std::string_view bits = r.bytes(r.u32(offBits), r.u32(cbBits));
        // Without a BITMAPINFO there is no image; an empty bits block is still passed on.
        if (info.empty())
            return {};
        return dibImage(info, bits, alpha);
    }

    // Source rectangles of bottom-up DIBs count rows from the bottom.
    static QRectF sourceFromBottom(const QImage &image, QRectF src)
    {
        if (image.isNull())
            return src;
        // Example: height 100 with source y 10 and height 20 gives y = 100 - 10 - 20 = 70.
        return QRectF(src.x(), image.height() - src.y() - src.height(), src.width(), src.height());
    }

    // A region's rectangles (RGNDATA) as a path.
    static QPainterPath region(const RecordReader &r, size_t at, uint32_t size)
    {
        QPainterPath path;
        const uint32_t header = r.u32(at);
        // RGNDATA holds the header size at 0 and the rectangle count at 8, with 16-byte rectangles
        // after the header; the count is also limited by size / 16.
        const uint64_t n = r.fitting(at + header, std::min<uint64_t>(r.u32(at + 8), size / 16), 16);
        // A header under 32 bytes yields an empty path.
        if (header < 32)
            return path;
        // Overlapping rectangles unite under the winding rule; at most 100000 are read, and the
        // result is simplified.
        path.setFillRule(Qt::WindingFill);
        for (uint64_t k = 0; k < n && k < 100000; ++k) {
            const size_t e = at + header + 16 * k;
            path.addRect(QRectF(QPointF(r.i32(e), r.i32(e + 4)), QPointF(r.i32(e + 8), r.i32(e + 12))).normalized());
        }
        return path.simplified();
    }

    void textOut(const RecordReader &r, size_t at, bool wide)
    {
        const QPointF ref(r.i32(at), r.i32(at + 4));
        // The character count is capped at 65536.
        const uint32_t chars = std::min<uint32_t>(r.u32(at + 8), 1u << 16);
        const uint32_t offString = r.u32(at + 12), options = r.u32(at + 16);
        const QRectF box = rect(r, at + 20);
        const uint32_t offDx = r.u32(at + 36);
        QString text;
        const uint64_t n = r.fitting(offString, chars, wide ? 2 : 1);
        // Wide text is read as UTF-16 units; ANSI bytes are mapped through Windows-1252.
        for (uint64_t k = 0; k < n; ++k)
            text += wide ? QChar(char16_t(r.u16(offString + 2 * k))) : QChar(char32_t(toolbox::cp1252ToUnicode(r.u8(offString + k))));
        std::vector<double> dx;
        const uint32_t step = options & 0x2000 ? 8 : 4; // ETO_PDY: pairs of x and y
        // An offset of 0 means no spacing array; at most one entry per character is read, and
        // under ETO_PDY only the x of each pair is kept.
        if (offDx)
            for (uint64_t k = 0; k < r.fitting(offDx, n, step); ++k)
                dx.push_back(r.i32(offDx + step * k));
        // A zero-size box is passed on as no rectangle.
        const bool hasRect = box.width() != 0 || box.height() != 0;
        m_dev.textOut(ref, text, dx, options, hasRect ? &box : nullptr);
    }

    void smallTextOut(const RecordReader &r)
    {
        const QPointF ref(r.i32(8), r.i32(12));
        const uint32_t chars = std::min<uint32_t>(r.u32(16), 1u << 16), options = r.u32(20);
        // Text starts at 36, or at 52 when a 16-byte rectangle precedes it.
        size_t at = 36;
        QRectF box;
        const bool hasRect = !(options & 0x100); // ETO_NO_RECT
        if (hasRect) {
            box = rect(r, at);
            at += 16;
        }
        const bool narrow = options & 0x200; // ETO_SMALL_CHARS
        QString text;
        const uint64_t n = r.fitting(at, chars, narrow ? 1 : 2);
        for (uint64_t k = 0; k < n; ++k)
            text += narrow ? QChar(char32_t(toolbox::cp1252ToUnicode(r.u8(at + k)))) : QChar(char16_t(r.u16(at + 2 * k)));
        m_dev.textOut(ref, text, {}, options, hasRect ? &box : nullptr);
    }

    void gradientFill(const RecordReader &r)
    {
        // Vertices are 16 bytes each from 36: x, y and 16-bit red, green and blue; the mesh
        // follows the vertices.
        const uint32_t nVer = uint32_t(r.fitting(36, r.u32(24), 16)), mode = r.u32(32);
        uint32_t nTri = r.u32(28);
        auto vertex = [&](uint32_t k, QPointF &p, QColor &c) {
            if (k >= nVer)
                return false;
            const size_t e = 36 + 16 * size_t(k);
            p = QPointF(r.i32(e), r.i32(e + 4));
            // Only the high byte of each channel is kept, e.g. 0xFF00 gives 255.
            c = QColor(r.u16(e + 8) >> 8, r.u16(e + 10) >> 8, r.u16(e + 12) >> 8);
            return true;
        };
        const size_t meshAt = 36 + 16 * size_t(nVer);
        // Mode 2 means triangles of three 4-byte indices; any index past the vertices skips that
        // triangle.
        if (mode == 2) {
            nTri = uint32_t(r.fitting(meshAt, nTri, 12));
            for (uint32_t k = 0; k < nTri; ++k) {
                QPointF p[3];
                QColor c[3];
                bool ok = true;
                for (int v = 0; v < 3; ++v)
                    ok = ok && vertex(r.u32(meshAt + 12 * k + 4 * v), p[v], c[v]);
                if (!ok)
                    continue;
                const QColor mean((c[0].red() + c[1].red() + c[2].red()) / 3,
                                  (c[0].green() + c[1].green() + c[2].green()) / 3,
                                  (c[0].blue() + c[1].blue() + c[2].blue()) / 3);
                // Each triangle is filled flat in the mean of its three colours, not shaded.
                m_dev.fillTriangle(p, mean);
            }
        } else {
            // Other modes mean rectangles of two vertex indices; mode 1 is passed on as the
            // vertical flag.
            nTri = uint32_t(r.fitting(meshAt, nTri, 8));
            for (uint32_t k = 0; k < nTri; ++k) {
                QPointF a, b;
                QColor ca, cb;
                if (vertex(r.u32(meshAt + 8 * k), a, ca) && vertex(r.u32(meshAt + 8 * k + 4), b, cb))
                    m_dev.gradientRect(QRectF(a, b), ca, cb, mode == 1);
            }
        }
    }

    Device &m_dev;
};

} // namespace

namespace detail {

void PlayEnhancedMetafile(QPainter &painter, std::string_view data, const TMetafileInfo &info, const QRectF &target)
{
    // From the start of the data: device size in pixels at 72 and 76, in millimetres at 80 and 84,
    // and in micrometres at 100 and 104 when the header size at 4 is at least 108.
    const RecordReader header(data);
    // Pixels a millimetre of the reference device the metafile was made on.
    double devW = header.i32(72), devH = header.i32(76);
    double mmW = header.i32(80), mmH = header.i32(84);
    // The finer micrometre size, where a writer filled it in sensibly.
    if (header.u32(4) >= 108 && std::abs(header.i32(100) / 1000.0 - mmW) < 1 &&
        std::abs(header.i32(104) / 1000.0 - mmH) < 1) {
        // Used only within 1 mm of the millimetre size; e.g. 320 mm and 320500 micrometres give
        // 320.5, while a zero micrometre size is ignored.
        mmW = header.i32(100) / 1000.0;
        mmH = header.i32(104) / 1000.0;
    }
    // Falls back to screen resolution when any header size is zero or negative.
    QSizeF perMm(kScreenDpi / 25.4, kScreenDpi / 25.4);
    if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0)
        perMm = QSizeF(devW / mmW, devH / mmH);
    // The frame is in hundredths of a millimetre; e.g. 4 pixels per mm and a right edge of 2560
    // give 102.4 pixels.
    const QRectF frame(QPointF(info.frame[0] * perMm.width() / 100, info.frame[1] * perMm.height() / 100),
                       QPointF(info.frame[2] * perMm.width() / 100, info.frame[3] * perMm.height() / 100));
    // A zero-width or zero-height frame is left unscaled on that axis.
    const double sx = frame.width() != 0 ? target.width() / frame.width() : 1;
    const double sy = frame.height() != 0 ? target.height() / frame.height() : 1;
    // Moves the frame's top-left to the origin, scales it to the target's size, then moves it to
    // the target's corner; the painter's own transform applies after all of that.
    const QTransform out = QTransform::fromTranslate(-frame.left(), -frame.top()) * QTransform::fromScale(sx, sy) *
                           QTransform::fromTranslate(target.left(), target.top());
    const QTransform base = painter.transform();
    Device device(painter, out * base, perMm, base.mapRect(target));
    EmfPlayer player(device);
    MetaRecordWalker walker(data, info);
    TMetaRecord record;
    // Records play strictly in the walker's order until Next returns false.
    while (walker.Next(record))
        player.play(record);
}

} // namespace detail

void PlayMetafile(QPainter &painter, std::string_view data, const TMetafileInfo &info, const QRectF &target)
{
    // info.enhanced alone picks the player.
    if (info.enhanced)
        detail::PlayEnhancedMetafile(painter, data, info, target);
    else
        detail::PlayWindowsMetafile(painter, data, info, target);
}

} // namespace glyra
