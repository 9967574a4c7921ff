/*
 * Implements TRChart by keeping the range, the zoom history, the confinement box and the mouse
 * gestures in the widget, and leaving only drawing to a child QCustomPlot that ignores mouse
 * input. Every range change sets m_range and then calls applyRange, which copies it to all four
 * axes, queues a replot and refreshes the position readout. Mouse-driven changes go through
 * setRangeInteractive, which rejects non-finite or too narrow ranges, records history and emits
 * zoomPanChanged; SetRange and ZoomHistory emit nothing. Drawing calls append to m_items and to
 * QCPCurve plottables, and appearance setters store a field and rerun applyAppearance.
 */
#include "toolbox/rchart.h"

#include "qcp.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace toolbox {

namespace {

// This is the bound a linear axis has when it is not confined.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Logarithmic axes stay within these decades, so panning towards zero ends.
constexpr double kLogScaleMin = -100, kLogScaleMax = 100;
// One wheel notch zooms by this factor; wheel steps act as its exponent.
constexpr double kWheelFactor = 0.85;
// Zoom drags smaller than this (pixels) are taken as a click and ignored.
constexpr int kMinZoomPixels = 3;
// The flying shadow is drawn this many pixels right of and below the data area.
constexpr int kShadowOffset = 6;
constexpr double kMinRelativeWidth = 1e-9;

// msDot and msDisc share a shape; markCurve draws msDot at a fixed size of 3.
QCPScatterStyle::ScatterShape shapeFor(int style)
{
    switch (style) {
    case msDot: return QCPScatterStyle::ssDisc;
    case msPlus: return QCPScatterStyle::ssPlus;
    case msCross: return QCPScatterStyle::ssCross;
    case msSquare: return QCPScatterStyle::ssSquare;
    case msCircle: return QCPScatterStyle::ssCircle;
    case msDiamond: return QCPScatterStyle::ssDiamond;
    case msTriangle: return QCPScatterStyle::ssTriangle;
    case msTriangleDown: return QCPScatterStyle::ssTriangleInverted;
    case msDisc: return QCPScatterStyle::ssDisc;
    case msStar: return QCPScatterStyle::ssStar;
    case msCrossSquare: return QCPScatterStyle::ssCrossSquare;
    case msPlusCircle: return QCPScatterStyle::ssPlusCircle;
    default: return QCPScatterStyle::ssCircle;
    }
}

// Places an axis [lo, hi] inside [blo, bhi]: shifted in when it fits,
// otherwise the whole box.
std::pair<double, double> fitInto(double lo, double hi, double blo, double bhi)
{
    // For example, [-2, 3] in the box [0, 10] becomes [0, 5], and [8, 12] becomes [6, 10].
    if (hi - lo >= bhi - blo)
        return {blo, bhi};
    if (lo < blo)
        return {blo, hi + (blo - lo)};
    if (hi > bhi)
        return {lo - (hi - bhi), bhi};
    return {lo, hi};
}

} // namespace

// Fills the margins, throws the flying shadow behind the data area and
// writes the caption. Sits on a layer below the axis rect's background.
class TRChart::Backdrop : public QCPLayerable {
public:
    Backdrop(TRChart *chart, QCustomPlot *plot, const QString &layer)
        : QCPLayerable(plot, layer), m_chart(chart) {}

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override
    {
        painter->setAntialiasing(false);
    }
    void draw(QCPPainter *painter) override
    {
        // dataArea uses the same rims that applyAppearance sets as the axis rect's margins, so the
        // shadow lines up behind the plotted area.
        const QRect area = m_chart->dataArea();
        if (m_chart->m_shadowStyle == ssFlying)
            painter->fillRect(area.translated(kShadowOffset, kShadowOffset), m_chart->m_shadowColor);
        if (!m_chart->m_caption.isEmpty()) {
            painter->setPen(Qt::black);
            painter->setFont(m_chart->font());
            // The caption is centred in the strip above the data area, which is as tall as the top
            // rim.
            const QRect top(area.left(), 0, area.width(), area.top());
            painter->drawText(top, Qt::AlignCenter, m_chart->m_caption);
        }
    }

private:
    TRChart *m_chart;
};

// Ticks and labels of one axis: decades on a logarithmic axis that spans at
// least one, otherwise evenly spaced ticks; numeric or date/time labels.
class TRChart::Ticker : public QCPAxisTicker {
public:
    // These fields are copied in by applyScales and applyAppearance and are read on every tick
    // generation.
    bool log = false;
    int decPlaces = -2;
    TLabelType labelType = ftNum;
    QString dateFormat;

    void generate(const QCPRange &range, const QLocale &, QChar, int, QVector<double> &ticks,
                  QVector<double> *subTicks, QVector<QString> *tickLabels) override
    {
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        double step = 0;
        // Decade ticks need a positive lower limit and a span of at least a factor of 10;
        // otherwise linear ticks are used.
        if (log && range.lower > 0 && range.upper / range.lower >= 10) {
            const int d0 = int(std::floor(std::log10(range.lower)));
            const int d1 = int(std::ceil(std::log10(range.upper)));
            // This keeps the number of decade ticks to about eight. For example, decades -5 to 20
            // span 25, and (25 + 7) / 8 gives a stride of 4.
            const int stride = std::max(1, (d1 - d0 + 7) / 8);
            // The start is d0 rounded toward zero to a multiple of the stride, because %
            // truncates. For example, d0 = -5 with stride 4 starts at -4, so ticks land on
            // multiples of the stride.
            for (int d = d0 - d0 % stride; d <= d1; d += stride) {
                const double v = std::pow(10.0, d);
                if (v >= range.lower && v <= range.upper)
                    ticks.append(v);
                // Ticks at 2 to 9 times the decade are added only when every decade gets a tick.
                if (subTicks && stride == 1) {
                    for (int k = 2; k <= 9; ++k) {
                        const double s = k * v;
                        if (s >= range.lower && s <= range.upper)
                            subTicks->append(s);
                    }
                }
            }
        } else {
            // step stays 0 in the decade branch, and label uses that to tell decade ticks apart.
            // trimTicks drops ticks outside the range.
            step = getTickStep(range);
            ticks = createTickVector(step, range);
            if (subTicks)
                *subTicks = createSubTickVector(getSubTickCount(step), ticks);
            trimTicks(range, ticks, false);
            if (subTicks)
                trimTicks(range, *subTicks, false);
        }
        if (tickLabels) {
            tickLabels->clear();
            for (double t : ticks)
                tickLabels->append(label(t, step));
        }
    }

private:
    QString label(double t, double step) const
    {
        if (labelType == ftDateTime) {
            static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
            // Values count days from the epoch above, and the fraction becomes milliseconds. For
            // example, 1.5 is one day and twelve hours after the epoch.
            return epoch.addMSecs(qint64(std::llround(t * 86400000.0))).toString(dateFormat);
        }
        if (step == 0) // a decade
            return QString::number(t, 'g', 6);
        return FormatNumLabel(t, decPlaces, step);
    }
};

TRChart::TRChart(QWidget *parent) : QWidget(parent)
{
    // The chart colour defaults to the palette's button colour.
    m_chartColor = palette().color(QPalette::Button);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    m_plot = new QCustomPlot(this);
    // Mouse input is ours: the plot only draws.
    m_plot->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The plot covers the whole widget; resizeEvent keeps it that way.
    m_plot->setGeometry(rect());
    m_plot->addLayer(QStringLiteral("shadow"), m_plot->layer(QStringLiteral("background")),
                     QCustomPlot::limBelow);
    m_backdrop = new Backdrop(this, m_plot, QStringLiteral("shadow"));

    QCPAxisRect *ar = m_plot->axisRect();
    // Automatic margins are off because the fixed rims set in applyAppearance must match dataArea,
    // which all pixel-to-data mapping uses.
    ar->setAutoMargins(QCP::msNone);
    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis, m_plot->xAxis2, m_plot->yAxis2}) {
        axis->setVisible(true);
        axis->setBasePen(QPen(Qt::black));
        axis->setTickPen(QPen(Qt::black));
        axis->setSubTickPen(QPen(Qt::black));
        axis->setTickLength(0, 5);
        axis->setSubTickLength(0, 3);
    }
    // The second pair of axes only closes the frame around the data area.
    for (QCPAxis *axis : {m_plot->xAxis2, m_plot->yAxis2}) {
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    // The axes hold the tickers through shared pointers, and m_tickX and m_tickY are plain aliases
    // to them used to push settings.
    auto tx = QSharedPointer<Ticker>::create();
    auto ty = QSharedPointer<Ticker>::create();
    m_tickX = tx.data();
    m_tickY = ty.data();
    m_plot->xAxis->setTicker(tx);
    m_plot->yAxis->setTicker(ty);

    m_band = new QRubberBand(QRubberBand::Rectangle, this);
    m_readout = new QLabel(this);
    m_readout->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_readout->setAutoFillBackground(true);
    m_readout->setStyleSheet(QStringLiteral("background: #ffffe1; color: black; border: 1px solid gray;"));
    m_readout->hide();

    // applyAppearance fills in the ticker settings before the first range is drawn. The point (-1,
    // -1) lies outside the data area, so the cursor starts unset.
    applyAppearance();
    applyScales();
    applyRange();
    updateCursor(QPoint(-1, -1));
}

TRChart::~TRChart() = default;

// ---- range and history ----------------------------------------------------

void TRChart::SetRange(double LowX, double LowY, double HighX, double HighY)
{
    // Any non-finite argument leaves the range and the history unchanged.
    for (double v : {LowX, LowY, HighX, HighY})
        if (!std::isfinite(v))
            return;
    TChartRange r{std::min(LowX, HighX), std::min(LowY, HighY), std::max(LowX, HighX),
                  std::max(LowY, HighY)};
    // For example, SetRange(5, 0, 5, 10) gives an X range of 4 to 6.
    if (r.LoX == r.HiX) {
        r.LoX -= 1;
        r.HiX += 1;
    }
    if (r.LoY == r.HiY) {
        r.LoY -= 1;
        r.HiY += 1;
    }
    // The range is not confined and no signal is emitted. A value equal to the newest history
    // entry is not stored again.
    m_range = sanitizedForScales(r);
    recordHistory();
    applyRange();
}

// A logarithmic axis cannot show zero or less: its lower limit is raised
// to three decades below the upper one.
TChartRange TRChart::sanitizedForScales(TChartRange r) const
{
    // For example, hi = 50 and lo = -3 give lo = 0.05. If even hi is below the limit, the axis
    // becomes 1 to 10.
    auto fix = [](double &lo, double &hi) {
        if (hi < kLogLimit) {
            lo = 1;
            hi = 10;
        } else if (lo < kLogLimit) {
            lo = std::max(hi * 1e-3, kLogLimit);
        }
    };
    if (m_logX)
        fix(r.LoX, r.HiX);
    if (m_logY)
        fix(r.LoY, r.HiY);
    return r;
}

void TRChart::recordHistory(bool merge)
{
    // A merge happens only if the previous record was also a wheel step. Any other record clears
    // the flag, so the next wheel step starts a new entry.
    const bool mergeNow = merge && m_lastWasWheel && !m_history.empty();
    m_lastWasWheel = merge;
    if (mergeNow) {
        m_history.front() = m_range;
        return;
    }
    if (!m_history.empty() && m_history.front() == m_range)
        return;
    m_history.push_front(m_range);
    // Only the newest kZoomHistoryDepth entries are kept.
    while (int(m_history.size()) > kZoomHistoryDepth)
        m_history.pop_back();
}

void TRChart::ZoomHistory(int n)
{
    if (n > 0 || n < -(kZoomHistoryDepth - 1))
        return;
    // Entry n sits at index -n, because the newest entry is at the front. Going back does not
    // change the history itself.
    const size_t k = size_t(-n);
    if (k >= m_history.size())
        return;
    m_range = sanitizedForScales(m_history[k]);
    // Clearing the flag makes the next wheel step start a new entry instead of overwriting the one
    // just restored.
    m_lastWasWheel = false;
    applyRange();
}

void TRChart::ConfineZoomRange(double LowX, double LowY, double HighX, double HighY)
{
    // A box with equal limits on one axis is stored, but confineRange then leaves that axis alone.
    m_confined = !(LowX == 0 && LowY == 0 && HighX == 0 && HighY == 0);
    m_box = {std::min(LowX, HighX), std::min(LowY, HighY), std::max(LowX, HighX),
             std::max(LowY, HighY)};
}

double TRChart::toScale(double v, bool log) const
{
    // The log10 of zero or a negative value is not finite. setRangeInteractive rejects such
    // results.
    return log ? std::log10(v) : v;
}

double TRChart::fromScale(double s, bool log) const
{
    return log ? std::pow(10.0, s) : s;
}

// Confines an interactively chosen range. Done in scale space, so a
// logarithmic axis keeps its width in decades when it is shifted.
// intersect: cut the range at the box (zoom window) instead of shifting it.
TChartRange TRChart::confineRange(TChartRange r, bool intersect) const
{
    auto axis = [&](double &lo, double &hi, double blo, double bhi, bool log) {
        double slo = toScale(lo, log), shi = toScale(hi, log);
        double sblo = -kInf, sbhi = kInf;
        // Even without a box, a logarithmic axis is kept within decades -100 to 100.
        if (log) {
            sblo = kLogScaleMin;
            sbhi = kLogScaleMax;
        }
        if (m_confined) {
            // A box limit of zero or less has no logarithm, so on a logarithmic axis the decade
            // bound stays in force.
            if (!log || blo > 0)
                sblo = std::max(sblo, toScale(blo, log));
            if (!log || bhi > 0)
                sbhi = std::min(sbhi, toScale(bhi, log));
        }
        if (sblo >= sbhi)
            return; // an empty box on this axis cannot hold anything
        // For example, a zoom window of [5, 15] in the box [0, 10] is cut to [5, 10]. A window
        // wholly outside the box is shifted in by fitInto instead.
        if (intersect && std::max(slo, sblo) < std::min(shi, sbhi)) {
            slo = std::max(slo, sblo);
            shi = std::min(shi, sbhi);
        } else {
            std::tie(slo, shi) = fitInto(slo, shi, sblo, sbhi);
        }
        lo = fromScale(slo, log);
        hi = fromScale(shi, log);
    };
    axis(r.LoX, r.HiX, m_box.LoX, m_box.HiX, m_logX);
    axis(r.LoY, r.HiY, m_box.LoY, m_box.HiY, m_logY);
    return r;
}

void TRChart::setRangeInteractive(TChartRange r, Record record)
{
    for (double v : {r.LoX, r.LoY, r.HiX, r.HiY})
        if (!std::isfinite(v))
            return;
    // Beyond about nine significant digits the labels and the drawing
    // would no longer tell values apart.
    auto tooNarrow = [](double lo, double hi, bool log) {
        // A linear width is measured against the larger magnitude. For example, 1e6 to 1e6 + 1e-4
        // is narrower than 1e-9 * 1e6 and is rejected. A logarithmic width is measured in decades.
        // The negated comparison also rejects NaN, zero and negative widths.
        const double w = log ? std::log10(hi / lo) : hi - lo;
        const double mag = log ? 1.0 : std::max({std::fabs(lo), std::fabs(hi), 1e-200});
        return !(w > kMinRelativeWidth * mag);
    };
    if (tooNarrow(r.LoX, r.HiX, m_logX) || tooNarrow(r.LoY, r.HiY, m_logY))
        return;
    // The range is not run through sanitizedForScales here; confineRange has already kept
    // logarithmic limits positive.
    m_range = r;
    // Pan steps pass Record::No, and mouseReleaseEvent records the finished pan once.
    if (record != Record::No)
        recordHistory(record == Record::Merge);
    applyRange();
    Q_EMIT zoomPanChanged();
}

// ---- drawing items --------------------------------------------------------

void TRChart::MoveTo(double x, double y)
{
    m_curX = x;
    m_curY = y;
    // Forgetting the open curve makes the next DrawTo start a new curve at the new position.
    m_openLine = nullptr;
}

void TRChart::DrawTo(double x, double y)
{
    TChartItem item;
    item.kind = TChartItem::Line;
    item.x1 = m_curX;
    item.y1 = m_curY;
    item.x2 = x;
    item.y2 = y;
    item.color = m_dataColor;
    m_items.push_back(item);

    // Consecutive lines of one colour become one curve.
    if (!m_openLine || m_openLine->pen().color() != m_dataColor) {
        m_openLine = new QCPCurve(m_plot->xAxis, m_plot->yAxis);
        m_openLine->setPen(QPen(m_dataColor, 1));
        m_openLine->setAntialiased(true);
        m_openLine->addData(m_curX, m_curY);
    }
    m_openLine->addData(x, y);
    m_curX = x;
    m_curY = y;
    if (m_autoRedraw)
        redraw();
}

QCPCurve *TRChart::markCurve(const QColor &c, int style)
{
    // The first lookup creates a null entry, which is filled here. There is one curve per RGBA
    // colour and style, and its marker size is fixed when it is created.
    QCPCurve *&curve = m_markCurves[{c.rgba(), style}];
    if (!curve) {
        curve = new QCPCurve(m_plot->xAxis, m_plot->yAxis);
        curve->setLineStyle(QCPCurve::lsNone);
        curve->setScatterStyle(QCPScatterStyle(shapeFor(style), c,
                                               style == msDot ? 3 : m_markSize));
    }
    return curve;
}

void TRChart::MarkAt(double x, double y, int style)
{
    TChartItem item;
    item.kind = TChartItem::Mark;
    item.x1 = x;
    item.y1 = y;
    item.style = style;
    item.color = m_dataColor;
    m_items.push_back(item);
    markCurve(m_dataColor, style)->addData(x, y);
    if (m_autoRedraw)
        redraw();
}

void TRChart::ClearGraf()
{
    m_items.clear();
    // clearPlottables removes every curve, so the cached pointers are dropped with them.
    m_plot->clearPlottables();
    m_openLine = nullptr;
    m_markCurves.clear();
    if (m_autoRedraw)
        redraw();
}

void TRChart::ShowGraf()
{
    // This refreshes at once even when AutoRedraw is off.
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void TRChart::redraw()
{
    // Queued: a burst of changes costs one replot.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

// ---- scales and appearance ------------------------------------------------

void TRChart::setLogScaleX(bool on)
{
    // A refused request leaves the scale and the range untouched.
    if (on && (m_range.LoX < kLogLimit || m_range.HiX < kLogLimit || m_labelX == ftDateTime))
        return;
    m_logX = on;
    applyScales();
    applyRange();
}

void TRChart::setLogScaleY(bool on)
{
    if (on && (m_range.LoY < kLogLimit || m_range.HiY < kLogLimit || m_labelY == ftDateTime))
        return;
    m_logY = on;
    applyScales();
    applyRange();
}

void TRChart::applyScales()
{
    const auto type = [](bool log) {
        return log ? QCPAxis::stLogarithmic : QCPAxis::stLinear;
    };
    // The primary and secondary axes change together. The ticker's log flag switches it to decade
    // ticks.
    m_plot->xAxis->setScaleType(type(m_logX));
    m_plot->xAxis2->setScaleType(type(m_logX));
    m_plot->yAxis->setScaleType(type(m_logY));
    m_plot->yAxis2->setScaleType(type(m_logY));
    m_tickX->log = m_logX;
    m_tickY->log = m_logY;
}

void TRChart::applyRange()
{
    // The secondary axes get the same range, so the frame matches the data.
    m_plot->xAxis->setRange(m_range.LoX, m_range.HiX);
    m_plot->xAxis2->setRange(m_range.LoX, m_range.HiX);
    m_plot->yAxis->setRange(m_range.LoY, m_range.HiY);
    m_plot->yAxis2->setRange(m_range.LoY, m_range.HiY);
    if (m_autoRedraw)
        redraw();
    // The mouse has not moved, but other values now lie under it.
    if (!m_readout->isHidden())
        updatePositionReadout(m_readoutAt);
}

void TRChart::applyAppearance()
{
    m_plot->axisRect()->setMargins(QMargins(m_lrim, m_trim, m_rrim, m_brim));
    m_plot->axisRect()->setBackground(QBrush(m_chartColor));
    // In flying style, the area around the data area takes the shadow background colour.
    m_plot->setBackground(m_shadowStyle == ssFlying ? QBrush(m_shadowBakColor)
                                                    : QBrush(palette().color(QPalette::Window)));
    m_tickX->decPlaces = m_decX;
    m_tickY->decPlaces = m_decY;
    m_tickX->labelType = m_labelX;
    m_tickY->labelType = m_labelY;
    m_tickX->dateFormat = m_dateFormat;
    m_tickY->dateFormat = m_dateFormat;
    m_plot->xAxis->setSubTicks(m_shortTicksX);
    m_plot->yAxis->setSubTicks(m_shortTicksY);
    for (QCPAxis *axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setTickLabelFont(font());
        QCPGrid *grid = axis->grid();
        grid->setVisible(m_gridStyle != gsNone);
        // A pen of width 0 is a one-pixel cosmetic pen in Qt.
        grid->setPen(QPen(QColor(0x80, 0x80, 0x80), 0,
                          m_gridStyle == gsDots ? Qt::DotLine : Qt::SolidLine));
        grid->setZeroLinePen(Qt::NoPen);
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void TRChart::setLRim(int px) { m_lrim = std::max(0, px); applyAppearance(); }
void TRChart::setRRim(int px) { m_rrim = std::max(0, px); applyAppearance(); }
void TRChart::setTRim(int px) { m_trim = std::max(0, px); applyAppearance(); }
void TRChart::setBRim(int px) { m_brim = std::max(0, px); applyAppearance(); }
void TRChart::setDecPlaceX(int n) { m_decX = n; applyAppearance(); }
void TRChart::setDecPlaceY(int n) { m_decY = n; applyAppearance(); }
void TRChart::setShortTicksX(bool on) { m_shortTicksX = on; applyAppearance(); }
void TRChart::setShortTicksY(bool on) { m_shortTicksY = on; applyAppearance(); }
void TRChart::setGridStyle(TGridStyle s) { m_gridStyle = s; applyAppearance(); }
void TRChart::setChartColor(const QColor &c) { m_chartColor = c; applyAppearance(); }
void TRChart::setCaption(const QString &s) { m_caption = s; applyAppearance(); }
void TRChart::setShadowStyle(TShadowStyle s) { m_shadowStyle = s; applyAppearance(); }
void TRChart::setShadowColor(const QColor &c) { m_shadowColor = c; applyAppearance(); }
void TRChart::setShadowBakColor(const QColor &c) { m_shadowBakColor = c; applyAppearance(); }
void TRChart::setDateTimeFormat(const QString &fmt) { m_dateFormat = fmt; applyAppearance(); }
// No redraw is triggered, because the size only reaches marker curves created after this call.
void TRChart::setMarkSize(int px) { m_markSize = std::max(1, px); }

// Date/time labels rule out a logarithmic scale on that axis.
void TRChart::setXLabelType(TLabelType t)
{
    m_labelX = t;
    // Turning a logarithmic scale off is never refused, so this always leaves the axis linear.
    if (t == ftDateTime && m_logX)
        setLogScaleX(false);
    applyAppearance();
}

void TRChart::setYLabelType(TLabelType t)
{
    m_labelY = t;
    if (t == ftDateTime && m_logY)
        setLogScaleY(false);
    applyAppearance();
}

QString TRChart::FormatNumLabel(double value, int decPlaces, double step)
{
    int places = decPlaces;
    // For example, a step of 0.25 goes to 2.5 and then 25, giving 2 places, while a step of 2
    // gives 0. The number of places is capped at 15.
    if (places < 0) {
        // As many places as the spacing needs to tell neighbours apart.
        places = 0;
        double s = std::fabs(step);
        if (s > 0 && std::isfinite(s)) {
            while (places < 15 && std::fabs(s - std::round(s)) > 1e-9 * std::max(1.0, s)) {
                s *= 10;
                ++places;
            }
        }
    }
    if (std::fabs(value) >= 1e9)
        return QString::number(value, 'g', 6);
    // A tick at zero may arrive as a rounding remainder such as -1e-17.
    if (step > 0 && std::fabs(value) < step * 1e-6)
        value = 0;
    QString text = QString::number(value, 'f', places);
    // This also catches values such as -0.004 printed with 2 places.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0)
        text.remove(0, 1); // "-0.00"
    return text;
}

// ---- geometry -------------------------------------------------------------

QRect TRChart::dataArea() const
{
    // Each side is at least 1 pixel, so the divisions in pixelToData never divide by zero.
    return QRect(m_lrim, m_trim, std::max(1, width() - m_lrim - m_rrim),
                 std::max(1, height() - m_trim - m_brim));
}

QPointF TRChart::pixelToData(QPointF px) const
{
    const QRect a = dataArea();
    const double fx = (px.x() - a.left()) / double(a.width());
    // The fraction is measured up from the bottom edge, because pixel y grows downward.
    const double fy = (a.top() + a.height() - px.y()) / double(a.height());
    const double sx0 = toScale(m_range.LoX, m_logX), sx1 = toScale(m_range.HiX, m_logX);
    const double sy0 = toScale(m_range.LoY, m_logY), sy1 = toScale(m_range.HiY, m_logY);
    return {fromScale(sx0 + fx * (sx1 - sx0), m_logX), fromScale(sy0 + fy * (sy1 - sy0), m_logY)};
}

QPointF TRChart::dataToPixel(QPointF d) const
{
    const QRect a = dataArea();
    const double sx0 = toScale(m_range.LoX, m_logX), sx1 = toScale(m_range.HiX, m_logX);
    const double sy0 = toScale(m_range.LoY, m_logY), sy1 = toScale(m_range.HiY, m_logY);
    // This is the inverse of pixelToData, computed in the same scale space.
    const double fx = (toScale(d.x(), m_logX) - sx0) / (sx1 - sx0);
    const double fy = (toScale(d.y(), m_logY) - sy0) / (sy1 - sy0);
    return {a.left() + fx * a.width(), a.top() + a.height() - fy * a.height()};
}

QPoint TRChart::clampToArea(QPoint p) const
{
    const QRect a = dataArea();
    // Points are clamped into the data area including its far edges, so a drag band can reach the
    // border but never leave it.
    return {std::clamp(p.x(), a.left(), a.left() + a.width()),
            std::clamp(p.y(), a.top(), a.top() + a.height())};
}

void TRChart::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    m_plot->setGeometry(rect());
}

// ---- mouse ----------------------------------------------------------------

void TRChart::setMouseAction(TMouseActMode mode)
{
    // Changing mode drops any drag or pending first corner and hides the band and the readout.
    cancelGesture();
    m_mouseAction = mode;
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void TRChart::setMouseCursorFixed(bool fixed)
{
    m_cursorFixed = fixed;
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void TRChart::cancelGesture()
{
    m_dragging = false;
    m_haveCorner = false;
    m_band->hide();
    m_readout->hide();
}

void TRChart::updateCursor(QPoint p)
{
    // While the cursor is fixed, this method leaves whatever cursor is set.
    if (m_cursorFixed)
        return;
    if (m_mouseAction == maNone || !dataArea().contains(p)) {
        unsetCursor();
        return;
    }
    if (m_mouseAction == maPan)
        setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
    else
        setCursor(Qt::CrossCursor);
}

QString TRChart::positionText() const
{
    return m_readout->isHidden() ? QString() : m_readout->text();
}

void TRChart::updatePositionReadout(QPoint p)
{
    if (m_mouseAction != maZoomWindPos || !dataArea().contains(p)) {
        m_readout->hide();
        return;
    }
    m_readoutAt = p;
    const QPointF d = pixelToData(p);
    // Coordinates are shown with 5 significant digits.
    auto fmt = [](double v) { return QString::number(v, 'g', 5); };
    m_readout->setText(QStringLiteral("x: %1  y: %2").arg(fmt(d.x()), fmt(d.y())));
    m_readout->adjustSize();
    // Beside the cursor, kept inside the chart.
    QPoint at = p + QPoint(12, 12);
    // The label moves left or up so that it stays inside the widget.
    at.setX(std::min(at.x(), width() - m_readout->width() - 1));
    at.setY(std::min(at.y(), height() - m_readout->height() - 1));
    m_readout->move(at);
    m_readout->show();
    m_readout->raise();
}

void TRChart::mousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (m_mouseAction == maNone)
        return;
    // A right click abandons the gesture; the readout appears only in maZoomWindPos.
    if (e->button() == Qt::RightButton) {
        cancelGesture();
        updatePositionReadout(p);
        return;
    }
    if (e->button() != Qt::LeftButton || !dataArea().contains(p))
        return;
    // Pan remembers the range at the press, zoom drag shows the band at once, and zoom window
    // needs two clicks, the second of which zooms.
    switch (m_mouseAction) {
    case maPan:
        m_dragging = true;
        m_pressPos = p;
        m_pressRange = m_range;
        break;
    case maZoomDrag:
        m_dragging = true;
        m_pressPos = p;
        m_band->setGeometry(QRect(p, QSize(1, 1)));
        m_band->show();
        break;
    case maZoomWind:
    case maZoomWindPos:
        if (!m_haveCorner) {
            m_haveCorner = true;
            m_pressPos = p;
            m_band->setGeometry(QRect(p, QSize(1, 1)));
            m_band->show();
        } else {
            m_haveCorner = false;
            m_band->hide();
            // Both corners passed the data area check above, so the rectangle needs no clamping.
            zoomToPixelRect(QRect(m_pressPos, p).normalized());
        }
        break;
    case maNone:
        break;
    }
    updateCursor(p);
}

void TRChart::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // Mouse tracking is on, so this also runs without a button held, keeping the cursor and the
    // readout current.
    updateCursor(p);
    updatePositionReadout(p);
    if (m_mouseAction == maPan && m_dragging) {
        // Every step is computed from the range at the press: no drift.
        const QRect a = dataArea();
        const TChartRange s = m_pressRange;
        const double sx0 = toScale(s.LoX, m_logX), sx1 = toScale(s.HiX, m_logX);
        const double sy0 = toScale(s.LoY, m_logY), sy1 = toScale(s.HiY, m_logY);
        // For example, a 50-pixel drag right over a 500-pixel area showing 0 to 100 gives dx = 10
        // and a range of -10 to 90. Dragging down raises the Y range.
        const double dx = (p.x() - m_pressPos.x()) / double(a.width()) * (sx1 - sx0);
        const double dy = (p.y() - m_pressPos.y()) / double(a.height()) * (sy1 - sy0);
        TChartRange r{fromScale(sx0 - dx, m_logX), fromScale(sy0 + dy, m_logY),
                      fromScale(sx1 - dx, m_logX), fromScale(sy1 + dy, m_logY)};
        setRangeInteractive(confineRange(r, false), Record::No);
    } else if ((m_mouseAction == maZoomDrag && m_dragging) ||
               ((m_mouseAction == maZoomWind || m_mouseAction == maZoomWindPos) && m_haveCorner)) {
        m_band->setGeometry(QRect(m_pressPos, clampToArea(p)).normalized());
    }
}

void TRChart::mouseReleaseEvent(QMouseEvent *e)
{
    // Zoom window acts on presses only, so releases matter only for pan and zoom drag.
    if (e->button() != Qt::LeftButton || !m_dragging)
        return;
    const QPoint p = e->position().toPoint();
    m_dragging = false;
    if (m_mouseAction == maPan) {
        // A pan is recorded once, and only if it moved the range.
        if (!(m_range == m_pressRange))
            recordHistory();
    } else if (m_mouseAction == maZoomDrag) {
        m_band->hide();
        zoomToPixelRect(QRect(m_pressPos, clampToArea(p)).normalized());
    }
    updateCursor(p);
}

void TRChart::zoomToPixelRect(const QRect &px)
{
    if (px.width() < kMinZoomPixels || px.height() < kMinZoomPixels)
        return;
    // The bottom-left pixel maps to the low data values and the top-right pixel to the high ones.
    const QPointF a = pixelToData(px.bottomLeft());
    const QPointF b = pixelToData(px.topRight());
    setRangeInteractive(confineRange({a.x(), a.y(), b.x(), b.y()}, true), Record::Yes);
}

void TRChart::wheelEvent(QWheelEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (m_mouseAction == maNone || !dataArea().contains(p) || e->angleDelta().y() == 0) {
        e->ignore();
        return;
    }
    // One forward notch of 120 gives f = 0.85, and backward gives 1/0.85. For example, 0 to 100
    // about 50 becomes 7.5 to 92.5.
    const double f = std::pow(kWheelFactor, e->angleDelta().y() / 120.0);
    const QPointF c = pixelToData(p);
    auto scaleAbout = [&](double lo, double hi, double centre, bool log) {
        const double sc = toScale(centre, log);
        return std::pair{fromScale(sc + (toScale(lo, log) - sc) * f, log),
                         fromScale(sc + (toScale(hi, log) - sc) * f, log)};
    };
    const auto [lx, hx] = scaleAbout(m_range.LoX, m_range.HiX, c.x(), m_logX);
    const auto [ly, hy] = scaleAbout(m_range.LoY, m_range.HiY, c.y(), m_logY);
    cancelGesture();
    // Merge makes a run of wheel steps share one history entry.
    setRangeInteractive(confineRange({lx, ly, hx, hy}, false), Record::Merge);
    e->accept();
}

void TRChart::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && (m_dragging || m_haveCorner)) {
        // Escape puts back the range from the press without recording, and undoes a pan. Other
        // keys, or Escape with no gesture, go to QWidget.
        if (m_dragging && m_mouseAction == maPan)
            setRangeInteractive(m_pressRange, Record::No);
        cancelGesture();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TRChart::leaveEvent(QEvent *e)
{
    // The readout is hidden when the mouse leaves, so no stale position stays on show.
    m_readout->hide();
    QWidget::leaveEvent(e);
}

} // namespace toolbox
