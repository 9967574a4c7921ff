// An enhanced metafile played into Windows metafile records, as a picture
// saved under .wmf needs it. Coordinates go through the EMF's world and page
// transforms into its reference device's pixels, the unit of the WMF; curves
// and turned shapes become polylines, objects are made when selected.
#include "glyra/bmpformat.h"
#include "glyra/bytes.h"
#include "glyra/metaformat.h"
#include "glyra/picture.h"
#include "glyra/recordreader.h"

#include "toolbox/ansi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace glyra {

namespace {

using bytes::put16;
using bytes::put32;

struct Pt {
    double x = 0, y = 0;
};

// x' = a x + c y + e, y' = b x + d y + f (an XFORM).
struct Xf {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    Pt map(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // Composes two transforms so that the result applies this one first and o second. For example,
    // a move with e = 5 followed by a scale with a = 2 gives a = 2 and e = 10.
    Xf then(const Xf &o) const
    {
        return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c, c * o.b + d * o.d, e * o.a + f * o.c + o.e,
                e * o.b + f * o.d + o.f};
    }
    // True when the transform only scales and moves. Only then can a shape's corners be mapped
    // alone and kept as a box; shearing or turning needs the shape drawn as points.
    bool axisAligned() const { return std::abs(b) < 1e-9 && std::abs(c) < 1e-9; }
    // The length of the transform's y column, used to scale font heights. scaleX, the length of
    // the x column, scales pen widths, font widths and text spacing.
    double scaleY() const { return std::hypot(c, d); }
    double scaleX() const { return std::hypot(a, b); }
};

using Rec = RecordReader;

// A pen, brush or font as selected into the converted output. record holds the parameter bytes for
// the WMF creation record, so the object can be made again after a restore.
struct Logical {
    enum Type { None, Pen, Brush, Font } type = None;
    std::string record; // the WMF creation record's parameters
};

struct DcState {
    // Starts at 1, the mode in which page() adds no scaling; play() keeps every mode set later
    // within 1 to 8.
    int mapMode = 1;
    Pt windowOrg, viewportOrg;
    Pt windowExt{1, 1}, viewportExt{1, 1};
    Xf world;
    Pt current;
    Logical pen, brush, font;
    std::vector<std::array<double, 5>> clips; // kind (0 intersect, 1 exclude), device rectangle
    std::string modes; // the mode records in force, replayed after a restore
};

// Plays the EMF records one at a time into m_out, using a DcState that mirrors the EMF's device
// context. Coordinates pass through the world transform, the page transform and the WMF unit
// scaling, in that order. finish() then puts the placeable header and the metafile header in front
// of the records.
class Converter {
public:
    // Works out the pixels per millimetre and the WMF units from the header's reference device and
    // the frame. A worked case: 1024 pixels over 320 mm gives 3.2 per mm. A frame of 0 to 10000
    // hundredths of a millimetre is 320 pixels, so m_inch = round(3.2 × 25.4 × 8000 / 320) = 2032,
    // m_scaleX = 25, and the box runs from 0 to 8000.
    Converter(std::string_view emf, const TMetafileInfo &info) : m_emf(emf), m_info(info)
    {
        const Rec h(emf);
        double devW = h.i32(72), devH = h.i32(76), mmW = h.i32(80), mmH = h.i32(84);
        // When the header gives a size of zero or less, the code assumes a screen of kScreenDpi
        // dots per inch, so none of the scales becomes zero or infinite.
        m_perMmX = devW > 0 && mmW > 0 ? devW / mmW : kScreenDpi / 25.4;
        m_perMmY = devH > 0 && mmH > 0 ? devH / mmH : kScreenDpi / 25.4;
        // The frame, in device pixels made square, is the WMF's box. Its
        // units are chosen so that the larger side spans about 8000 of
        // them: fine enough for 16-bit coordinates, with room outside.
        const double left = info.frame[0] * m_perMmX / 100, top = info.frame[1] * m_perMmX / 100;
        const double right = info.frame[2] * m_perMmX / 100, bottom = info.frame[3] * m_perMmX / 100;
        const double extent = std::max({std::abs(right - left), std::abs(bottom - top), 1.0});
        // The clamp keeps m_inch inside the unsigned 16-bit field that finish() writes, and never
        // lets it reach zero.
        m_inch = std::clamp<long>(std::lround(m_perMmX * 25.4 * 8000 / extent), 1, 32767);
        m_scaleX = m_inch / (m_perMmX * 25.4);
        m_scaleY = m_inch / (m_perMmY * 25.4);
        // The box starts at 0,0: the drawing is moved by the frame's corner,
        // wherever that lies.
        m_originX = -std::min(left, right) * m_scaleX;
        m_originY = -std::min(top, bottom) * m_scaleX;
        m_box = {0, 0, int(std::lround(std::abs(right - left) * m_scaleX)),
                 int(std::lround(std::abs(bottom - top) * m_scaleX))};
        // A frame of zero width or height still gets a box one unit wide, so the window extent
        // written by run() is never zero.
        if (m_box[2] <= m_box[0])
            m_box[2] = m_box[0] + 1;
        if (m_box[3] <= m_box[1])
            m_box[3] = m_box[1] + 1;
    }

    // Writes the window origin and extent first and selects the initial pen and brush. Every EMF
    // record is then played, followed by the closing record; finish() must come last because its
    // headers need the final size and the object count.
    std::string run()
    {
        record(0x020B, {int16_t(m_box[1]), int16_t(m_box[0])}); // SETWINDOWORG y, x
        record(0x020C, {int16_t(m_box[3] - m_box[1]), int16_t(m_box[2] - m_box[0])});
        // Selecting the stock objects fills m_selected and m_s. Later selections can then delete
        // the object they replace, and a restore has an object to re-create.
        selectStock(7); // the black pen and white brush a DC starts with
        selectStock(0);
        MetaRecordWalker walker(m_emf, m_info);
        TMetaRecord r;
        while (walker.Next(r))
            play(r.type, Rec(r.data));
        // The closing record has no parameters, so rawRecord gives it the three-word size that
        // m_maxRecord starts with.
        record(0x0000, {});
        return finish();
    }

private:
    // --- output ---------------------------------------------------------
    void rawRecord(uint16_t function, const std::string &params)
    {
        // The record size is counted in 16-bit words: three words for the size and function
        // fields, then the parameters rounded up. For example, 5 parameter bytes make 3 + 3 = 6
        // words, and one zero byte pads the odd length.
        const uint32_t words = uint32_t(3 + (params.size() + 1) / 2);
        put32(m_out, words);
        put16(m_out, function);
        m_out += params;
        if (params.size() % 2)
            m_out += '\0';
        // The largest record seen so far goes into the metafile header that finish() builds.
        m_maxRecord = std::max(m_maxRecord, words);
    }
    void record(uint16_t function, std::initializer_list<int16_t> words)
    {
        std::string p;
        for (int16_t w : words)
            put16(p, uint16_t(w));
        rawRecord(function, p);
    }
    static int16_t c16(double v)
    {
        // NaN and infinity become 0. Every other value is rounded and then held to the int16
        // range, so a coordinate far outside the box is pinned to the edge rather than wrapping
        // around.
        if (!std::isfinite(v))
            return 0;
        return int16_t(std::clamp<long>(std::lround(v), -32768, 32767));
    }

    // The result is the placeable header, then the 18-byte metafile header, then the records. The
    // header's size counts both the header and the records in words.
    std::string finish()
    {
        std::string header;
        put16(header, 1);      // memory metafile
        put16(header, 9);      // header words
        put16(header, 0x300);  // version
        put32(header, uint32_t((18 + m_out.size()) / 2));
        // The object count is one more than the highest number of slots in use at any time, capped
        // at 65535.
        put16(header, uint16_t(std::min<size_t>(m_slots.size() + 1, 65535)));
        put32(header, m_maxRecord);
        put16(header, 0);
        std::string placeable;
        put32(placeable, kPlaceableKey);
        put16(placeable, 0);
        for (int v : m_box)
            put16(placeable, uint16_t(int16_t(v)));
        put16(placeable, uint16_t(m_inch));
        put32(placeable, 0);
        uint16_t sum = 0;
        // The checksum is the XOR of the placeable header's first ten 16-bit words, which means
        // all of its fields except the checksum itself.
        for (size_t k = 0; k < 20; k += 2)
            sum ^= bytes::u16(placeable, k);
        put16(placeable, sum);
        return placeable + header + m_out;
    }

    // --- coordinates ----------------------------------------------------
    Xf page() const
    {
        const DcState &s = m_s;
        double sx = 1, sy = 1;
        // Millimetres per logical unit for map modes 2 to 6. Those modes also negate y, so that
        // logical y grows upward.
        const double unitMm[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        if (s.mapMode >= 2 && s.mapMode <= 6) {
            sx = m_perMmX * unitMm[s.mapMode];
            sy = -m_perMmY * unitMm[s.mapMode];
        } else if ((s.mapMode == 7 || s.mapMode == 8) && s.windowExt.x != 0 && s.windowExt.y != 0) {
            sx = s.viewportExt.x / s.windowExt.x;
            sy = s.viewportExt.y / s.windowExt.y;
            // Mode 7 gives both axes the smaller of the two scales but keeps each axis's sign, so
            // logical units stay square. Mode 8 keeps the two ratios apart.
            if (s.mapMode == 7) {
                const double m = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(m, sx);
                sy = std::copysign(m, sy);
            }
        }
        // Subtracts the window origin, scales, adds the viewport origin, then turns device pixels
        // into WMF units and moves the frame's corner to 0,0.
        return Xf{1, 0, 0, 1, -s.windowOrg.x, -s.windowOrg.y}
            .then(Xf{sx, 0, 0, sy, 0, 0})
            .then(Xf{1, 0, 0, 1, s.viewportOrg.x, s.viewportOrg.y})
            .then(Xf{m_scaleX, 0, 0, m_scaleY, m_originX, m_originY});
    }
    // The world transform is applied before the page transform. dev() maps a single logical point
    // this way.
    Xf full() const { return m_s.world.then(page()); }
    Pt dev(Pt p) const { return full().map(p); }

    // --- objects --------------------------------------------------------
    // Makes the WMF object, selects it and deletes the one it replaces.
    void select(Logical::Type type, const Logical &object)
    {
        // Creation functions, indexed by Logical::Type. A brush whose record is longer than the 8
        // bytes of a plain brush gets the bitmap-pattern function instead.
        static const uint16_t create[] = {0, 0x02FA, 0x02FC, 0x02FB};
        size_t slot = 0;
        // Takes the lowest free slot in the WMF object table, which is the numbering a player
        // uses, and grows the table only when every slot is in use.
        while (slot < m_slots.size() && m_slots[slot])
            ++slot;
        if (slot == m_slots.size())
            m_slots.push_back(false);
        m_slots[slot] = true;
        const bool dib = type == Logical::Brush && object.record.size() > 8;
        rawRecord(dib ? 0x0142 : create[type], object.record);
        record(0x012D, {int16_t(slot)});
        // The new object is created and selected before the old one is deleted, so the object
        // selected at any moment is never deleted. The freed slot becomes free for the next
        // select.
        const int previous = m_selected[type];
        if (previous >= 0) {
            record(0x01F0, {int16_t(previous)});
            m_slots[size_t(previous)] = false;
        }
        m_selected[type] = int(slot);
        (type == Logical::Pen ? m_s.pen : type == Logical::Brush ? m_s.brush : m_s.font) = object;
    }

    static Logical pen(uint16_t style, int16_t width, uint32_t colour)
    {
        Logical l{Logical::Pen, {}};
        put16(l.record, style);
        put16(l.record, uint16_t(width));
        put16(l.record, 0);
        put32(l.record, colour);
        return l;
    }
    static Logical brush(uint16_t style, uint32_t colour, uint16_t hatch)
    {
        Logical l{Logical::Brush, {}};
        put16(l.record, style);
        put32(l.record, colour);
        put16(l.record, hatch);
        return l;
    }

    // Stock indexes 0 to 4 are grey brushes from white to black, 5 is a brush of style 1, 6 to 8
    // are pens, and 10 to 17 are fonts. Any other index selects nothing.
    void selectStock(uint32_t stock)
    {
        static const uint32_t greys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
        if (stock <= 4)
            select(Logical::Brush, brush(0, greys[stock], 0));
        else if (stock == 5)
            select(Logical::Brush, brush(1, 0, 0));
        else if (stock <= 8)
            select(Logical::Pen, pen(stock == 8 ? 5 : 0, 0, stock == 6 ? 0xFFFFFF : 0));
        else if (stock >= 10 && stock <= 17)
            select(Logical::Font, fontRecord(-12, 0, 0, 400, 0, stock == 10 || stock == 11 || stock == 16 ? "Courier New" : "Arial"));
    }

    void selectObject(uint32_t index)
    {
        // The high bit marks a stock object. Any other handle refers to a creation record kept in
        // m_objects.
        if (index & 0x80000000u) {
            selectStock(index & 0x7FFFFFFFu);
            return;
        }
        const auto it = m_objects.find(index);
        // A handle with no stored creation record, such as one already deleted or one never
        // created, is ignored. The previous object then stays selected.
        if (it == m_objects.end())
            return;
        const Rec r(it->second);
        switch (r.u32(0)) {
        case 38: { // EMR_CREATEPEN
            // The logical pen width is scaled to WMF units by the current transform's x scale, and
            // c16 keeps it within 16 bits.
            const double width = r.i32(16) * full().scaleX();
            select(Logical::Pen, pen(uint16_t(r.u32(12)), c16(width), r.u32(24)));
            break;
        }
        case 95: { // EMR_EXTCREATEPEN
            const double width = r.u32(32) * full().scaleX();
            // When the value at 36 is 1, the pen gets style 5. Otherwise the low 16 bits of the
            // style at 28 are used.
            const uint16_t style = r.u32(36) == 1 ? 5 : uint16_t(r.u32(28) & 0xFFFF);
            select(Logical::Pen, pen(style, c16(width), r.u32(40)));
            break;
        }
        case 39: // EMR_CREATEBRUSHINDIRECT
            select(Logical::Brush, brush(uint16_t(r.u32(12)), r.u32(16), uint16_t(r.u32(20))));
            break;
        case 93: case 94: { // mono and DIB pattern brushes
            Logical l{Logical::Brush, {}};
            put16(l.record, 5); // BS_DIBPATTERN
            put16(l.record, 0); // DIB_RGB_COLORS
            // The bitmap header and the bits are copied from the offsets and sizes given in the
            // record. What r.bytes returns for ranges outside the record is decided by
            // RecordReader.
            l.record += std::string(r.bytes(r.u32(16), r.u32(20)));
            l.record += std::string(r.bytes(r.u32(24), r.u32(28)));
            select(Logical::Brush, l);
            break;
        }
        case 82: { // EMR_EXTCREATEFONTINDIRECTW
            std::string face;
            // Reads at most 31 UTF-16 units of the face name and stops at the first zero.
            // Characters with no cp1252 byte become '?'.
            for (size_t k = 0; k < 31; ++k) {
                const char16_t c = r.u16(40 + 2 * k);
                if (!c)
                    break;
                uint8_t b;
                face += toolbox::unicodeToCp1252(c, b) ? char(b) : '?';
            }
            const double sy = full().scaleY(), sx = full().scaleX();
            // Height and width are scaled like pen widths. The four bytes at 32 to 35 are packed
            // low byte first into the flags word.
            Logical l = fontRecord(c16(r.i32(12) * sy), c16(r.i32(16) * sx), int16_t(r.i32(20)), int16_t(r.i32(28)),
                                   uint32_t(r.u8(32)) | uint32_t(r.u8(33)) << 8 | uint32_t(r.u8(34)) << 16 |
                                       uint32_t(r.u8(35)) << 24,
                                   face);
            select(Logical::Font, l);
            break;
        }
        default:
            break;
        }
    }

    static Logical fontRecord(int16_t height, int16_t width, int16_t escapement, int16_t weight, uint32_t flags,
                              const std::string &face)
    {
        Logical l{Logical::Font, {}};
        put16(l.record, uint16_t(height));
        put16(l.record, uint16_t(width));
        put16(l.record, uint16_t(escapement));
        put16(l.record, uint16_t(escapement));
        put16(l.record, uint16_t(weight));
        put32(l.record, flags); // italic, underline, strike-out, charset
        put32(l.record, 0);     // precisions, quality, pitch
        // The name is cut to 31 bytes and padded with zeros to 32, so the stored name always ends
        // with a zero byte.
        std::string name = face.substr(0, 31);
        name.resize(32, '\0');
        l.record += name;
        return l;
    }

    // --- drawing --------------------------------------------------------
    std::string points(const std::vector<Pt> &pts) const
    {
        std::string p;
        for (const Pt &q : pts) {
            put16(p, uint16_t(c16(q.x)));
            put16(p, uint16_t(c16(q.y)));
        }
        return p;
    }
    void polyline(const std::vector<Pt> &device)
    {
        // A point list with fewer than 2 or more than 16000 points is dropped without a record.
        if (device.size() < 2 || device.size() > 16000)
            return;
        std::string p;
        put16(p, uint16_t(device.size()));
        rawRecord(0x0325, p + points(device));
    }
    void polyPolygon(const std::vector<std::vector<Pt>> &device)
    {
        std::string counts, pts;
        uint16_t n = 0;
        size_t total = 0;
        for (const auto &poly : device) {
            // A polygon of fewer than 2 points is skipped without being counted. A polygon that
            // takes the running total past 16000 is skipped but still added to the total, so every
            // polygon after it is skipped too.
            if (poly.size() < 2 || (total += poly.size()) > 16000)
                continue;
            put16(counts, uint16_t(poly.size()));
            pts += points(poly);
            ++n;
        }
        if (!n)
            return;
        std::string p;
        put16(p, n);
        rawRecord(0x0538, p + counts + pts);
    }

    std::vector<Pt> mapped(const std::vector<Pt> &logical) const
    {
        const Xf t = full();
        std::vector<Pt> out;
        out.reserve(logical.size());
        for (const Pt &p : logical)
            out.push_back(t.map(p));
        return out;
    }

    static void bezier(std::vector<Pt> &out, Pt p0, Pt p1, Pt p2, Pt p3)
    {
        for (int k = 1; k <= 12; ++k) {
            const double t = k / 12.0, u = 1 - t;
            out.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                           u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
        }
    }

    // Points of an ellipse arc in logical units, counter-clockwise on screen.
    static std::vector<Pt> arcPoints(double l, double t, double r, double b, double a0, double sweep)
    {
        std::vector<Pt> out;
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2, ry = std::abs(b - t) / 2;
        const int steps = std::max(4, int(std::abs(sweep) / 6));
        for (int k = 0; k <= steps; ++k) {
            const double a = (a0 + sweep * k / steps) * M_PI / 180;
            out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
        }
        return out;
    }

    double angle(double l, double t, double r, double b, Pt p) const
    {
        const double rx = std::abs(r - l) / 2, ry = std::abs(b - t) / 2;
        if (rx <= 0 || ry <= 0)
            return 0;
        return std::atan2(-(p.y - (t + b) / 2) / ry, (p.x - (l + r) / 2) / rx) * 180 / M_PI;
    }

    // Adds a figure to the open path, or draws it. A figure that goes on
    // from the current position extends the path's last figure.
    void figure(const std::vector<Pt> &logical, bool closed, bool filled, bool continues = false)
    {
        // Points are turned into device units before they are stored, so a path keeps the
        // transform that was in force when each figure was drawn.
        std::vector<Pt> device = mapped(logical);
        if (m_inPath) {
            // The continued figure's first point is dropped because it is the current position,
            // which is already the last point of the open figure.
            if (continues && !m_path.empty() && !m_pathClosed.back() && !device.empty()) {
                m_path.back().insert(m_path.back().end(), device.begin() + 1, device.end());
                return;
            }
            m_path.push_back(device);
            m_pathClosed.push_back(closed);
            return;
        }
        if (filled)
            polyPolygon({device});
        else
            polyline(device);
    }

    void boxShape(uint32_t type, const Rec &r)
    {
        double l = r.i32(8), t = r.i32(12), rt = r.i32(16), b = r.i32(20);
        const Xf x = full();
        // Boxes, ellipses, rounded boxes and arcs become single WMF records only when the
        // transform keeps axes straight and no path is open. Type 55 always goes through points,
        // because it also draws from the current position.
        if (x.axisAligned() && !m_inPath && type != 55) {
            const Pt p0 = x.map({l, t}), p1 = x.map({rt, b});
            const int16_t L = c16(std::min(p0.x, p1.x)), T = c16(std::min(p0.y, p1.y));
            const int16_t R = c16(std::max(p0.x, p1.x)), B = c16(std::max(p0.y, p1.y));
            switch (type) {
            case 43: record(0x041B, {B, R, T, L}); return;
            case 42: record(0x0418, {B, R, T, L}); return;
            case 44:
                // The corner ellipse's width and height are scaled by the absolute diagonal of the
                // transform, so that mirroring cannot make them negative.
                record(0x061C, {c16(r.i32(28) * std::abs(x.d)), c16(r.i32(24) * std::abs(x.a)), B, R, T, L});
                return;
            case 45: case 46: case 47: {
                if (x.a < 0 || x.d < 0)
                    break; // a mirrored arc turns the other way: drawn as points below
                // The arc's start and end points are mapped as they are; only their direction from
                // the centre matters to the record.
                const Pt s = x.map({double(r.i32(24)), double(r.i32(28))}), e = x.map({double(r.i32(32)), double(r.i32(36))});
                const uint16_t fn = type == 45 ? 0x0817 : type == 46 ? 0x0830 : 0x081A;
                record(fn, {c16(e.y), c16(e.x), c16(s.y), c16(s.x), B, R, T, L});
                return;
            }
            default: break;
            }
        }
        // The fallback works in logical units and hands the points to figure(). Rounded corners
        // come out as a full ellipse here.
        std::vector<Pt> pts;
        switch (type) {
        case 43: pts = {{l, t}, {rt, t}, {rt, b}, {l, b}}; figure(pts, true, true); break;
        case 42: pts = arcPoints(l, t, rt, b, 0, 360); figure(pts, true, true); break;
        case 44: pts = arcPoints(l, t, rt, b, 0, 360); figure(pts, true, true); break; // corners approximated
        case 45: case 46: case 47: case 55: {
            const double a0 = angle(l, t, rt, b, {double(r.i32(24)), double(r.i32(28))});
            const double a1 = angle(l, t, rt, b, {double(r.i32(32)), double(r.i32(36))});
            double sweep = a1 - a0;
            // Normalises the sweep to the current arc direction: (0, 360] counter-clockwise,
            // [-360, 0) clockwise. For example, a0 = 90 and a1 = 0 give -90, which becomes 270
            // counter-clockwise. Equal angles give a whole turn.
            if (m_clockwise) {
                while (sweep >= 0)
                    sweep -= 360;
            } else {
                while (sweep <= 0)
                    sweep += 360;
            }
            pts = arcPoints(l, t, rt, b, a0, sweep);
            // Type 47 starts at the centre, which gives a pie slice. Type 46 closes the chord.
            // Type 55 starts at the current position and leaves the current position at the arc's
            // end.
            if (type == 47)
                pts.insert(pts.begin(), Pt{(l + rt) / 2, (t + b) / 2});
            if (type == 55) {
                pts.insert(pts.begin(), m_s.current);
                m_s.current = pts.back();
            }
            figure(pts, type == 46 || type == 47, type == 46 || type == 47, type == 55);
            break;
        }
        default: break;
        }
    }

    std::vector<Pt> readPoints(const Rec &r, size_t at, uint64_t count, bool small) const
    {
        // The count is cut by fitting, with elements 4 bytes apart for 16-bit pairs or 8 bytes
        // apart for 32-bit pairs.
        count = r.fitting(at, count, small ? 4 : 8);
        std::vector<Pt> out;
        for (uint64_t k = 0; k < count; ++k)
            out.push_back(small ? Pt{double(r.i16(at + 4 * k)), double(r.i16(at + 4 * k + 2))}
                                : Pt{double(r.i32(at + 8 * k)), double(r.i32(at + 8 * k + 4))});
        return out;
    }

    void text(const Rec &r, size_t at, bool wide)
    {
        Pt ref{double(r.i32(at)), double(r.i32(at + 4))};
        // At most 8000 characters are converted.
        const uint32_t chars = std::min<uint32_t>(r.u32(at + 8), 8000);
        const uint32_t offString = r.u32(at + 12), options = r.u32(at + 16), offDx = r.u32(at + 36);
        std::string s;
        const uint64_t n = r.fitting(offString, chars, wide ? 2 : 1);
        for (uint64_t k = 0; k < n; ++k) {
            if (wide) {
                uint8_t b;
                s += toolbox::unicodeToCp1252(r.u16(offString + 2 * k), b) ? char(b) : '?';
            } else {
                s += char(r.u8(offString + k));
            }
        }
        const Xf x = full();
        const Pt p = x.map(ref);
        std::string params;
        put16(params, uint16_t(c16(p.y)));
        put16(params, uint16_t(c16(p.x)));
        put16(params, uint16_t(s.size()));
        // Only bits 0x2 and 0x4 of the EMF options are kept. When either bit is set, the record
        // also carries the mapped rectangle, ordered by its minimum and maximum corners.
        const uint16_t wmfOptions = uint16_t(options & 0x6);
        put16(params, wmfOptions);
        if (wmfOptions) {
            const Pt a = x.map({double(r.i32(at + 20)), double(r.i32(at + 24))});
            const Pt b = x.map({double(r.i32(at + 28)), double(r.i32(at + 32))});
            for (double v : {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)})
                put16(params, uint16_t(c16(v)));
        }
        params += s;
        if (s.size() % 2)
            params += '\0';
        // With bit 0x2000 set, the spacing entries are 8 bytes apart and only the first 4 bytes of
        // each are read.
        const uint32_t step = options & 0x2000 ? 8 : 4;
        // Spacing is written only when the record holds an entry for every character. Otherwise
        // the text goes out without spacing.
        if (offDx && r.fitting(offDx, n, step) == n)
            for (uint64_t k = 0; k < n; ++k)
                put16(params, uint16_t(c16(r.i32(offDx + step * k) * x.scaleX())));
        rawRecord(0x0A32, params);
    }

    void blit(const Rec &r, size_t offBmi, size_t cbBmi, size_t offBits, size_t cbBits, double dx, double dy,
              double dw, double dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop)
    {
        const std::string_view info = r.bytes(r.u32(offBmi), r.u32(cbBmi));
        const std::string_view bits = r.bytes(r.u32(offBits), r.u32(cbBits));
        const Xf x = full();
        const Pt a = x.map({dx, dy}), b = x.map({dx + dw, dy + dh});
        // With no bitmap header, only the raster operation (split into its two halves) and the
        // destination are written. The destination size is the difference of the mapped corners,
        // so mirroring makes it negative.
        if (info.empty()) {
            record(0x061D, {int16_t(rop & 0xFFFF), int16_t(rop >> 16), c16(b.y - a.y), c16(b.x - a.x), c16(a.y), c16(a.x)});
            return;
        }
        std::string params;
        put32(params, rop);
        put16(params, 0); // DIB_RGB_COLORS
        // The source rectangle is written in reverse order, height first, as the WMF parameters
        // are laid out.
        for (int32_t v : {sh, sw, sy, sx})
            put16(params, uint16_t(c16(v)));
        for (double v : {b.y - a.y, b.x - a.x, a.y, a.x})
            put16(params, uint16_t(c16(v)));
        params += info;
        params += bits;
        rawRecord(0x0F43, params);
    }

    void restoreState(const DcState &saved)
    {
        // A restore needs the selected WMF objects to match the saved state. Each saved object is
        // therefore created and selected again, and that also frees the objects selected now.
        const Logical pen = saved.pen, brush = saved.brush, font = saved.font;
        m_s = saved;
        // The WMF's own state follows: objects, modes and the clip again.
        if (pen.type != Logical::None)
            select(Logical::Pen, pen);
        if (brush.type != Logical::None)
            select(Logical::Brush, brush);
        if (font.type != Logical::None)
            select(Logical::Font, font);
        // The saved mode records are replayed as bytes. Then the clip is reset and every saved
        // clip rectangle is applied again in its original order.
        m_out += m_s.modes;
        record(0x012C, {0}); // no clip
        for (const auto &c : m_s.clips)
            record(c[0] == 0 ? 0x0416 : 0x0415, {c16(c[4]), c16(c[3]), c16(c[2]), c16(c[1])});
    }

    void mode(uint16_t function, uint32_t value, bool wide = false)
    {
        // Appends the mode record and copies its bytes into the state's modes, so a later restore
        // can replay them.
        const size_t before = m_out.size();
        if (wide)
            record(function, {int16_t(value & 0xFFFF), int16_t(value >> 16)});
        else
            record(function, {int16_t(value)});
        m_s.modes += m_out.substr(before);
    }

    void clipRect(const Rec &r, int kind)
    {
        const Xf x = full();
        const Pt a = x.map({double(r.i32(8)), double(r.i32(12))}), b = x.map({double(r.i32(16)), double(r.i32(20))});
        const std::array<double, 5> c{double(kind), std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                                      std::max(a.y, b.y)};
        // Only the first 256 clip rectangles are kept for replay after a restore, but each one
        // still goes to the output.
        if (m_s.clips.size() < 256)
            m_s.clips.push_back(c);
        record(kind == 0 ? 0x0416 : 0x0415, {c16(c[4]), c16(c[3]), c16(c[2]), c16(c[1])});
    }

    void drawPath(bool fill, bool stroke)
    {
        if (fill) {
            const Logical pen = m_s.pen;
            // For a fill without a stroke, the code selects a pen of style 5 with width 0 for the
            // polygon, then selects the previous pen again.
            if (!stroke)
                select(Logical::Pen, Converter::pen(5, 0, 0));
            polyPolygon(m_path);
            if (!stroke)
                select(Logical::Pen, pen);
        } else {
            // A stroke draws each figure as a polyline. Closed figures get their first point added
            // at the end.
            for (size_t k = 0; k < m_path.size(); ++k) {
                std::vector<Pt> p = m_path[k];
                if (m_pathClosed[k] && !p.empty())
                    p.push_back(p.front());
                polyline(p);
            }
        }
        m_path.clear();
        m_pathClosed.clear();
    }

    void play(uint32_t type, const Rec &r)
    {
        DcState &s = m_s;
        switch (type) {
        case 2: case 85: { // POLYBEZIER
            // Type 85 reads 16-bit points and type 2 reads 32-bit points. The first point starts
            // the curve, each later group of three makes one 12-step segment, and any leftover
            // points are dropped.
            const std::vector<Pt> p = readPoints(r, 28, r.u32(24), type == 85);
            if (p.empty())
                break;
            std::vector<Pt> flat{p[0]};
            for (size_t k = 1; k + 2 < p.size(); k += 3)
                bezier(flat, flat.back(), p[k], p[k + 1], p[k + 2]);
            figure(flat, false, false);
            break;
        }
        case 5: case 88: { // POLYBEZIERTO
            const std::vector<Pt> p = readPoints(r, 28, r.u32(24), type == 88);
            // The curve continues from the current position, and every group of three points
            // counts, with none used as a start.
            std::vector<Pt> flat{s.current};
            for (size_t k = 0; k + 2 < p.size(); k += 3)
                bezier(flat, flat.back(), p[k], p[k + 1], p[k + 2]);
            s.current = flat.back();
            figure(flat, false, false, true);
            break;
        }
        case 3: case 86: figure(readPoints(r, 28, r.u32(24), type == 86), true, true); break;
        case 4: case 87: figure(readPoints(r, 28, r.u32(24), type == 87), false, false); break;
        case 6: case 89: { // POLYLINETO
            std::vector<Pt> p = readPoints(r, 28, r.u32(24), type == 89);
            if (p.empty())
                break;
            p.insert(p.begin(), s.current);
            s.current = p.back();
            figure(p, false, false, true);
            break;
        }
        case 7: case 8: case 90: case 91: { // POLYPOLYLINE, POLYPOLYGON
            const bool small = type >= 90, polygon = type == 8 || type == 91;
            // The per-polygon counts follow at offset 32, and the points follow the counts. Each
            // polygon takes its count or the points left, whichever is smaller.
            const uint32_t n = uint32_t(r.fitting(32, r.u32(24), 4));
            const std::vector<Pt> all = readPoints(r, 32 + 4 * size_t(n), r.u32(28), small);
            std::vector<std::vector<Pt>> polys;
            size_t used = 0;
            for (uint32_t k = 0; k < n && used < all.size(); ++k) {
                const size_t c = std::min<size_t>(r.u32(32 + 4 * k), all.size() - used);
                polys.emplace_back(all.begin() + long(used), all.begin() + long(used + c));
                used += c;
            }
            // Outside a path, all polygons go into one record. Polylines, and any polygons inside
            // a path, go through figure() one at a time.
            if (polygon && !m_inPath) {
                std::vector<std::vector<Pt>> device;
                for (const auto &p : polys)
                    device.push_back(mapped(p));
                polyPolygon(device);
            } else {
                for (const auto &p : polys)
                    figure(p, polygon, polygon);
            }
            break;
        }
        // Extents count only in the two scalable map modes.
        case 9:
            if (s.mapMode >= 7)
                s.windowExt = {double(r.i32(8)), double(r.i32(12))};
            break;
        case 10: s.windowOrg = {double(r.i32(8)), double(r.i32(12))}; break;
        case 11:
            if (s.mapMode >= 7)
                s.viewportExt = {double(r.i32(8)), double(r.i32(12))};
            break;
        case 12: s.viewportOrg = {double(r.i32(8)), double(r.i32(12))}; break;
        case 31: case 32: // SCALEVIEWPORTEXTEX, SCALEWINDOWEXTEX
            if (r.i32(12) && r.i32(20) && s.mapMode >= 7) {
                Pt &ext = type == 31 ? s.viewportExt : s.windowExt;
                // Each extent is multiplied by its numerator and divided by its denominator. For
                // example, a width of 100 scaled by 3/2 becomes 150. Both denominators must be
                // non-zero.
                ext = {ext.x * r.i32(8) / r.i32(12), ext.y * r.i32(16) / r.i32(20)};
            }
            break;
        case 15: { // SETPIXELV
            const Pt p = dev({double(r.i32(8)), double(r.i32(12))});
            const uint32_t c = r.u32(16);
            // The colour's low and high 16 bits come before the point, which is written y first.
            record(0x041F, {int16_t(c & 0xFFFF), int16_t(c >> 16), c16(p.y), c16(p.x)});
            break;
        }
        // Out-of-range map modes are held to 1 to 8, which gives page() an index inside unitMm.
        case 17: s.mapMode = int(std::clamp<uint32_t>(r.u32(8), 1, 8)); break;
        case 18: mode(0x0102, r.u32(8)); break;
        case 19: mode(0x0106, r.u32(8)); break;
        case 20: mode(0x0104, r.u32(8)); break;
        case 21: mode(0x0107, r.u32(8)); break;
        case 22: mode(0x012E, r.u32(8)); break;
        case 24: mode(0x0209, r.u32(8), true); break;
        case 25: mode(0x0201, r.u32(8), true); break;
        case 27: { // MOVETOEX
            s.current = {double(r.i32(8)), double(r.i32(12))};
            if (m_inPath) {
                // Inside a path, a move starts a new open figure that holds only the mapped point.
                m_path.push_back({dev(s.current)});
                m_pathClosed.push_back(false);
            } else {
                const Pt p = dev(s.current);
                record(0x0214, {c16(p.y), c16(p.x)});
            }
            break;
        }
        case 54: { // LINETO
            const Pt to{double(r.i32(8)), double(r.i32(12))};
            if (m_inPath) {
                // A line drawn in a path before any move starts its figure at the current
                // position.
                if (m_path.empty()) {
                    m_path.push_back({dev(s.current)});
                    m_pathClosed.push_back(false);
                }
                m_path.back().push_back(dev(to));
            } else {
                const Pt p = dev(to);
                record(0x0213, {c16(p.y), c16(p.x)});
            }
            s.current = to;
            break;
        }
        case 29: clipRect(r, 1); break;
        case 30: clipRect(r, 0); break;
        case 33: // SAVEDC
            // At most 1024 states are saved. Any save beyond that is dropped.
            if (m_saved.size() < 1024)
                m_saved.push_back(s);
            break;
        case 34: { // RESTOREDC
            const int32_t rel = r.i32(8);
            size_t target;
            // A negative value counts back from the newest save and a positive value counts from
            // the oldest, starting at 1. Any other value leaves the state unchanged. The chosen
            // save and every later save are discarded.
            if (rel < 0 && size_t(-int64_t(rel)) <= m_saved.size())
                target = m_saved.size() - size_t(-int64_t(rel));
            else if (rel > 0 && size_t(rel) <= m_saved.size())
                target = size_t(rel) - 1;
            else
                break;
            const DcState saved = m_saved[target];
            m_saved.resize(target);
            restoreState(saved);
            break;
        }
        case 35: s.world = xform(r, 8); break;
        case 36:
            switch (r.u32(32)) {
            case 1: s.world = Xf(); break;
            // Mode 2 applies the given transform before the current world transform, and mode 3
            // applies it after. Mode 4 replaces the world transform and mode 1 resets it.
            case 2: s.world = xform(r, 8).then(s.world); break;
            case 3: s.world = s.world.then(xform(r, 8)); break;
            case 4: s.world = xform(r, 8); break;
            default: break;
            }
            break;
        case 37: selectObject(r.u32(8)); break;
        case 38: case 39: case 82: case 93: case 94: case 95:
            // Creation records are kept whole by handle until selected. A new handle is taken only
            // while fewer than 65536 are stored; an existing handle may always be replaced.
            if (m_objects.size() < 65536 || m_objects.count(r.u32(8)))
                m_objects[r.u32(8)] = std::string(r.bytes(0, r.size()));
            break;
        // Deleting drops only the stored creation record. An object already selected into the
        // output stays selected.
        case 40: m_objects.erase(r.u32(8)); break;
        case 41: { // ANGLEARC
            const double cx = r.i32(8), cy = r.i32(12), rad = r.u32(16);
            // The sweep is held to ±3600 degrees, so that arcPoints makes at most 600 steps. A
            // line runs from the current position to the start of the arc.
            const double a0 = r.f32(20), sweep = std::clamp<double>(r.f32(24), -3600, 3600);
            if (!std::isfinite(a0) || !std::isfinite(sweep))
                break;
            std::vector<Pt> p = arcPoints(cx - rad, cy - rad, cx + rad, cy + rad, a0, sweep);
            p.insert(p.begin(), s.current);
            s.current = p.back();
            figure(p, false, false, true);
            break;
        }
        case 42: case 43: case 44: case 45: case 46: case 47: case 55: boxShape(type, r); break;
        // Only the value 2 makes later arcs turn clockwise.
        case 57: m_clockwise = r.u32(8) == 2; break;
        // Type 59 opens a new, empty path. Type 60 stops collecting but keeps the path for
        // drawing. Type 68 discards it.
        case 59: m_inPath = true; m_path.clear(); m_pathClosed.clear(); break;
        case 60: m_inPath = false; break;
        case 61: if (!m_pathClosed.empty()) m_pathClosed.back() = true; break;
        case 62: drawPath(true, false); break;
        case 63: drawPath(true, true); break;
        case 64: drawPath(false, true); break;
        case 68: m_inPath = false; m_path.clear(); m_pathClosed.clear(); break;
        case 76: case 77: case 114: case 116: { // BITBLT, STRETCHBLT, ALPHABLEND, TRANSPARENTBLT
            const bool stretch = type != 76;
            const int32_t w = r.i32(32), h = r.i32(36);
            // Types 114 and 116 carry no raster operation and get the plain copy value that
            // SETDIBITSTODEVICE also uses. Unstretched copies use the destination size as the
            // source size.
            const uint32_t rop = type == 76 || type == 77 ? r.u32(40) : 0x00CC0020;
            blit(r, 84, 88, 92, 96, r.i32(24), r.i32(28), w, h, r.i32(44), r.i32(48), stretch ? r.i32(100) : w,
                 stretch ? r.i32(104) : h, rop);
            break;
        }
        case 80: // SETDIBITSTODEVICE
            blit(r, 48, 52, 56, 60, r.i32(24), r.i32(28), r.i32(40), r.i32(44), r.i32(32), r.i32(36), r.i32(40),
                 r.i32(44), 0x00CC0020);
            break;
        case 81: // STRETCHDIBITS
            blit(r, 48, 52, 56, 60, r.i32(24), r.i32(28), r.i32(72), r.i32(76), r.i32(32), r.i32(36), r.i32(40),
                 r.i32(44), r.u32(68));
            break;
        case 83: case 84: text(r, 36, type == 84); break;
        default:
            break; // regions, gradients, palettes and comments are not converted
        }
    }

    // Reads six floats starting at offset at. If any of them is infinite, NaN or larger than 1e7
    // in magnitude, the identity transform is used instead of the record's.
    static Xf xform(const Rec &r, size_t at)
    {
        double m[6];
        for (int k = 0; k < 6; ++k) {
            m[k] = r.f32(at + 4 * k);
            if (!std::isfinite(m[k]) || std::abs(m[k]) > 1e7)
                return Xf();
        }
        return Xf{m[0], m[1], m[2], m[3], m[4], m[5]};
    }

    std::string_view m_emf;
    const TMetafileInfo &m_info;
    double m_perMmX = 1, m_perMmY = 1;
    double m_scaleX = 1, m_scaleY = 1; // device pixels to WMF units
    double m_originX = 0, m_originY = 0;
    std::array<int, 4> m_box{};
    // The number of WMF units per inch, written into the placeable header.
    long m_inch = 96;
    std::string m_out;
    // Starts at three words, the size of a record with no parameters.
    uint32_t m_maxRecord = 3;
    DcState m_s;
    std::vector<DcState> m_saved;
    std::map<uint32_t, std::string> m_objects; // EMF creation records by handle
    // Each entry tells whether that object slot is in use. The slot numbers are the indexes that
    // the select and delete records name.
    std::vector<bool> m_slots;                 // WMF object table
    // The slot of the selected pen, brush and font, indexed by Logical::Type; -1 means none.
    int m_selected[4] = {-1, -1, -1, -1};
    bool m_clockwise = false;
    bool m_inPath = false;
    std::vector<std::vector<Pt>> m_path; // device units
    std::vector<bool> m_pathClosed;
};

} // namespace

std::string ConvertEmfToWmf(std::string_view emf)
{
    TMetafileInfo info;
    // Only a metafile that parses and is enhanced is converted.
    if (!ParseMetafile(emf, info) || !info.enhanced)
        throw EInvalidGraphic(kMetafileNotValid);
    std::string wmf = Converter(emf, info).run();
    // A frame too lopsided for 16-bit units gives a file that would not
    // load again: refused rather than written.
    TMetafileInfo check;
    // The output is parsed again, and any result that does not parse is rejected with the same
    // error.
    if (!ParseMetafile(wmf, check))
        throw EInvalidGraphic(kMetafileNotValid);
    return wmf;
}

} // namespace glyra
