#pragma once
// TRChart: a chart control with a list of drawing items (lines and markers),
// an interactive range (pan, zoom window, zoom drag, wheel), a zoom history,
// a confinement box for interactive changes and linear or logarithmic axes.
// Drawing is done by QCustomPlot; the range, the history and the mouse
// handling are ours, so they behave the same whatever QCustomPlot does.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <deque>
#include <map>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPCurve;
class QLabel;
class QRubberBand;

namespace toolbox {

enum TMouseActMode { maNone, maPan, maZoomWind, maZoomWindPos, maZoomDrag };
enum TShadowStyle { ssNone, ssFlying };
enum TGridStyle { gsNone, gsLines, gsDots };
enum TLabelType { ftNum, ftDateTime };

// Marker styles for MarkAt. Unknown values draw a circle.
enum TMarkStyle {
    msDot = 0, msPlus = 1, msCross = 2, msSquare = 3, msCircle = 4, msDiamond = 5,
    msTriangle = 6, msTriangleDown = 7, msDisc = 8, msStar = 9, msCrossSquare = 10,
    msPlusCircle = 11
};

struct TChartRange {
    double LoX = 0, LoY = 0, HiX = 0, HiY = 0;
    bool operator==(const TChartRange &) const = default;
};

// One entry of the chart's list of drawing items.
struct TChartItem {
    enum Kind { Line, Mark } kind = Line;
    double x1 = 0, y1 = 0; // line start, or the marker's place
    double x2 = 0, y2 = 0; // line end
    int style = 0;         // markers only
    QColor color;
};

class TRChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kZoomHistoryDepth = 8;
    // A logarithmic axis needs both limits at or above this value.
    static constexpr double kLogLimit = 1e-100;

    explicit TRChart(QWidget *parent = nullptr);
    ~TRChart() override;

    // Range. Equal limits of an axis are widened to +-1 around the value;
    // swapped limits are put in order; non-finite values are ignored.
    void SetRange(double LowX, double LowY, double HighX, double HighY);
    double RangeLoX() const { return m_range.LoX; }
    double RangeHiX() const { return m_range.HiX; }
    double RangeLoY() const { return m_range.LoY; }
    double RangeHiY() const { return m_range.HiY; }
    TChartRange range() const { return m_range; }

    // Drawing items, in the current data colour.
    void MoveTo(double x, double y);
    void DrawTo(double x, double y);
    void MarkAt(double x, double y, int style);
    void ClearGraf();
    QColor DataColor() const { return m_dataColor; }
    void setDataColor(const QColor &c) { m_dataColor = c; }
    const std::vector<TChartItem> &Items() const { return m_items; }
    void ShowGraf();

    // Zoom history: entry 0 is the latest range, -1 the one before, down to
    // -7. Entries not filled yet, and other values of n, change nothing.
    void ZoomHistory(int n);
    int zoomHistoryCount() const { return int(m_history.size()); }
    // Forgets the history, for a range that belongs to the stored design.
    void clearZoomHistory() { m_history.clear(); }

    // Keeps interactive zooming and panning inside the box; all four zero
    // means no confinement. Ranges set by SetRange are not confined.
    void ConfineZoomRange(double LowX, double LowY, double HighX, double HighY);
    bool isConfined() const { return m_confined; }

    TMouseActMode MouseAction() const { return m_mouseAction; }
    void setMouseAction(TMouseActMode mode);
    bool MouseCursorFixed() const { return m_cursorFixed; }
    void setMouseCursorFixed(bool fixed);

    // Setting True is refused (the axis stays linear) when a limit of the
    // axis is below kLogLimit or the axis has date/time labels.
    bool LogScaleX() const { return m_logX; }
    bool LogScaleY() const { return m_logY; }
    void setLogScaleX(bool on);
    void setLogScaleY(bool on);

    // Appearance.
    bool AutoRedraw() const { return m_autoRedraw; }
    void setAutoRedraw(bool on) { m_autoRedraw = on; }
    int LRim() const { return m_lrim; }
    int RRim() const { return m_rrim; }
    int TRim() const { return m_trim; }
    int BRim() const { return m_brim; }
    void setLRim(int px);
    void setRRim(int px);
    void setTRim(int px);
    void setBRim(int px);
    // Decimal places of numeric labels: n >= 0 gives exactly n; a negative
    // value lets the places follow the tick spacing (trailing zeros dropped).
    int DecPlaceX() const { return m_decX; }
    int DecPlaceY() const { return m_decY; }
    void setDecPlaceX(int n);
    void setDecPlaceY(int n);
    TLabelType XLabelType() const { return m_labelX; }
    TLabelType YLabelType() const { return m_labelY; }
    void setXLabelType(TLabelType t);
    void setYLabelType(TLabelType t);
    // Qt date/time format of date/time labels (values are days since 1899-12-30).
    QString DateTimeFormat() const { return m_dateFormat; }
    void setDateTimeFormat(const QString &fmt);
    bool ShortTicksX() const { return m_shortTicksX; }
    bool ShortTicksY() const { return m_shortTicksY; }
    void setShortTicksX(bool on);
    void setShortTicksY(bool on);
    TGridStyle GridStyle() const { return m_gridStyle; }
    void setGridStyle(TGridStyle s);
    QColor ChartColor() const { return m_chartColor; }
    void setChartColor(const QColor &c);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &s);
    TShadowStyle ShadowStyle() const { return m_shadowStyle; }
    QColor ShadowColor() const { return m_shadowColor; }
    QColor ShadowBakColor() const { return m_shadowBakColor; }
    void setShadowStyle(TShadowStyle s);
    void setShadowColor(const QColor &c);
    void setShadowBakColor(const QColor &c);
    int MarkSize() const { return m_markSize; }
    void setMarkSize(int px);

    // The data area in widget pixels (the chart less its margins).
    QRect dataArea() const;
    // Data value at a widget pixel, and back, for the current range and scales.
    QPointF pixelToData(QPointF px) const;
    QPointF dataToPixel(QPointF data) const;
    // Text shown beside the mouse in maZoomWindPos ("" when hidden).
    QString positionText() const;

    // Text of a numeric axis label for a tick value with the given places
    // and the spacing between ticks.
    static QString FormatNumLabel(double value, int decPlaces, double step);

Q_SIGNALS:
    // The range was changed by the mouse.
    void zoomPanChanged();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    class Backdrop;
    class Ticker;

    void applyRange();
    void applyScales();
    void applyAppearance();
    void redraw();
    // merge: replace the newest entry (a run of wheel steps is one change).
    void recordHistory(bool merge = false);
    enum class Record { No, Yes, Merge };
    void setRangeInteractive(TChartRange r, Record record);
    TChartRange confineRange(TChartRange r, bool intersect) const;
    TChartRange sanitizedForScales(TChartRange r) const;
    double toScale(double v, bool log) const;
    double fromScale(double s, bool log) const;
    QPoint clampToArea(QPoint p) const;
    void zoomToPixelRect(const QRect &px);
    void cancelGesture();
    void updateCursor(QPoint p);
    void updatePositionReadout(QPoint p);
    QCPCurve *markCurve(const QColor &c, int style);

    QCustomPlot *m_plot = nullptr;
    Backdrop *m_backdrop = nullptr;
    Ticker *m_tickX = nullptr, *m_tickY = nullptr;
    QRubberBand *m_band = nullptr;
    QLabel *m_readout = nullptr;
    QPoint m_readoutAt; // the mouse position the readout shows

    TChartRange m_range{0, 0, 100, 1};
    std::deque<TChartRange> m_history; // newest first
    bool m_confined = false;
    TChartRange m_box;

    std::vector<TChartItem> m_items;
    QColor m_dataColor = Qt::black;
    double m_curX = 0, m_curY = 0;
    QCPCurve *m_openLine = nullptr;
    std::map<std::pair<QRgb, int>, QCPCurve *> m_markCurves;

    TMouseActMode m_mouseAction = maPan;
    bool m_cursorFixed = false;
    bool m_dragging = false;    // pan or zoom drag in progress
    bool m_haveCorner = false;  // zoom window: first corner chosen
    bool m_lastWasWheel = false; // the newest history entry came from the wheel
    QPoint m_pressPos;
    TChartRange m_pressRange;

    bool m_logX = false, m_logY = false;
    bool m_autoRedraw = true;
    int m_lrim = 60, m_rrim = 15, m_trim = 20, m_brim = 32;
    int m_decX = -2, m_decY = -2;
    TLabelType m_labelX = ftNum, m_labelY = ftNum;
    QString m_dateFormat = QStringLiteral("dd-MMM-yyyy");
    bool m_shortTicksX = true, m_shortTicksY = true;
    TGridStyle m_gridStyle = gsNone;
    QColor m_chartColor;
    QString m_caption;
    TShadowStyle m_shadowStyle = ssNone;
    QColor m_shadowColor = Qt::gray;
    QColor m_shadowBakColor = QColor(0xC0, 0xC0, 0xC0);
    int m_markSize = 7;
};

} // namespace toolbox
