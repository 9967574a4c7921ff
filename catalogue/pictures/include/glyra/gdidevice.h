#pragma once
// The drawing state of a Windows device context and the drawing calls that
// metafile records make, over QPainter. Both metafile players feed it;
// every call takes logical coordinates, as the records carry them.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace glyra::gdi {

// Colours as the files carry them: 0x00BBGGRR.
QColor colourRef(uint32_t ref);

struct Pen {
    uint32_t style = 0; // PS_* with type, end cap and join bits
    double width = 0;   // logical units; 0 draws one device pixel
    QColor colour = Qt::black;
    std::vector<double> userDashes;
};

struct Brush {
    uint32_t style = 0; // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN/DIBPATTERN
    QColor colour = Qt::white;
    uint32_t hatch = 0;
    QImage pattern;
};

struct Font {
    int32_t height = 0;
    int32_t width = 0;
    int32_t escapement = 0; // tenths of a degree
    int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    QString face;
};

struct Object {
    enum Type { Empty, PenObject, BrushObject, FontObject, PaletteObject, RegionObject } type = Empty;
    Pen pen;
    Brush brush;
    Font font;
    QPainterPath region; // logical units
};

enum MapMode { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };
enum ClipMode { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };

struct State {
    int mapMode = MM_TEXT;
    QPointF windowOrg{0, 0}, viewportOrg{0, 0};
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    Pen pen;
    Brush brush;
    Font font;
    QColor textColour = Qt::black, bkColour = Qt::white;
    int bkMode = 2; // OPAQUE
    uint32_t textAlign = 0;
    int polyFillMode = 1; // ALTERNATE
    int rop2 = 13;        // R2_COPYPEN
    QPointF current{0, 0};
    bool clockwise = false;
    bool clipped = false;
    QPainterPath clip; // device units
};

// A decoded DIB ready to draw, or a null image.
QImage dibImage(std::string_view info, std::string_view bits, bool keepAlpha = false);
// A packed DIB (header, colour table, bits in one block).
QImage packedDibImage(std::string_view dib);

class Device {
public:
    // Device units map onto the output through `deviceToOutput`; `mmPerPixel`
    // gives the fixed map modes their scale on the reference device.
    Device(QPainter &painter, const QTransform &deviceToOutput, QSizeF pixelsPerMm, const QRectF &outputClip);
    ~Device();

    State &state() { return m_state; }
    // World then page transform: logical to device units.
    QTransform logicalToDevice() const;

    void saveDC();
    void restoreDC(int relative);

    // Objects of the handle table.
    void setObject(uint32_t index, Object object);
    void selectObject(uint32_t index);
    void selectStockObject(uint32_t stock);
    void deleteObject(uint32_t index);
    const Object *object(uint32_t index) const;

    // Figures: drawn at once, or added to the open path bracket.
    void moveTo(QPointF p);
    void lineTo(QPointF p);
    void polyline(const std::vector<QPointF> &points, bool fromCurrent);
    void polygon(const std::vector<std::vector<QPointF>> &polygons);
    void polyBezier(const std::vector<QPointF> &points, bool fromCurrent);
    void polyDraw(const std::vector<QPointF> &points, const std::vector<uint8_t> &types);
    void rectangle(QRectF box);
    void ellipse(QRectF box);
    void roundRect(QRectF box, QSizeF corner);
    enum ArcKind { Arc, ArcTo, Chord, Pie };
    void arc(ArcKind kind, QRectF box, QPointF start, QPointF end);
    void angleArc(QPointF centre, double radius, double startDegrees, double sweepDegrees);
    void setPixel(QPointF p, QColor colour);

    // Path bracket.
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath();
    void strokePath();
    void strokeAndFillPath();
    void widenPath();
    void selectClipPath(int mode);

    // Clipping; rectangles in logical units, regions in device units.
    void intersectClipRect(QRectF r);
    void excludeClipRect(QRectF r);
    void offsetClip(QPointF offset);
    void selectClipRegion(const QPainterPath *deviceRegion, int mode);
    void resetClip();

    // Regions in logical units painted with a brush.
    void fillRegion(const QPainterPath &logical, const Brush &brush);

    void textOut(QPointF reference, const QString &text, const std::vector<double> &dx, uint32_t options,
                 const QRectF *rect, bool useReference = true);

    // Bitmap blocks: the source rectangle of image onto the logical
    // destination, with a raster operation.
    void blit(const QImage &image, QRectF source, QRectF destination, uint32_t rop);
    // A pattern operation (no source) over a logical rectangle.
    void patBlt(QRectF destination, uint32_t rop);
    void gradientRect(QRectF r, QColor a, QColor b, bool vertical);
    void fillTriangle(const QPointF points[3], QColor colour);

private:
    void addOrDraw(const QPainterPath &logical, bool fill, bool stroke);
    void drawDevicePath(const QPainterPath &device, bool fill, bool stroke);
    void applyClip();
    bool applyRop2();
    QPen devicePen() const;
    QBrush deviceBrush(const Brush &brush) const;
    void fillWithBrush(const QPainterPath &device, const Brush &brush);
    QPainterPath everything() const;
    static QPainterPath rectPath(const QRectF &r);

    QPainter &m_p;
    QTransform m_out;
    QSizeF m_pixelsPerMm;
    QRectF m_outputClip;
    State m_state;
    std::vector<State> m_saved;
    std::map<uint32_t, Object> m_objects;
    bool m_inPath = false;
    QPainterPath m_path; // device units
    bool m_clipDirty = true;
};

// Limits every player keeps to: a hostile file cannot make a drawing call
// take long or memory grow without end.
constexpr size_t kMaxSavedStates = 1024;
constexpr uint32_t kMaxObjects = 65536;

} // namespace glyra::gdi
