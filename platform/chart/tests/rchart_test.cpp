/*
 * Tests TRChart: range normalisation, recorded lines and marks, zoom history, log-scale limits,
 * numeric label text, mouse and wheel gestures, zoom confinement and the painted look. The helpers
 * build Qt mouse and wheel events and deliver them with QApplication::sendEvent, which is
 * synchronous, so the chart's range has already changed when an assertion follows. The RChartMouse
 * fixture gives each mouse test the same widget size and the starting range 0..300 by -60..110.
 * Its at() maps data coordinates to pixels, so gestures are aimed at data points rather than at
 * fixed pixels.
 */
#include "toolbox/rchart.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace toolbox;

namespace {

void mouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    // A release reports no button held, and a move sent with NoButton is a hover. Anything else
    // holds the given button, which makes a move with the default left button a drag step.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove && button == Qt::NoButton
                                      ? Qt::NoButton
                                      : Qt::MouseButtons(button);
    // Move events carry NoButton as their triggering button; only presses and releases name one.
    QMouseEvent ev(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                   type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

void drag(QWidget *w, QPoint from, QPoint to)
{
    mouse(w, QEvent::MouseButtonPress, from);
    // A drag is a press, two moves with the left button held (via the midpoint) and a release, so
    // the chart sees intermediate positions as a real drag would.
    mouse(w, QEvent::MouseMove, (from + to) / 2);
    mouse(w, QEvent::MouseMove, to);
    mouse(w, QEvent::MouseButtonRelease, to);
}

void click(QWidget *w, QPoint p)
{
    mouse(w, QEvent::MouseButtonPress, p);
    mouse(w, QEvent::MouseButtonRelease, p);
}

void wheel(QWidget *w, QPoint p, int notches)
{
    // 120 angle units is one standard wheel notch; positive counts zoom in, as
    // WheelStepsInARowAreOneHistoryEntry shows.
    QWheelEvent ev(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, 120 * notches),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

// A chart the size of the demo's, with its margins.
struct RChartMouse : ::testing::Test {
    TRChart chart;
    void SetUp() override
    {
        // With the margins checked in RChartLook, this size gives a 354 by 297 pixel data area
        // starting at (60, 20).
        chart.resize(429, 349);
        chart.SetRange(0, -60, 300, 110);
    }
    // toPoint rounds to whole pixels, which is why the zoom tests accept an error of 1.0 in data
    // units.
    QPoint at(double x, double y) const { return chart.dataToPixel({x, y}).toPoint(); }
    QPoint centre() const { return chart.dataArea().center(); }
};

// Pass tol 0 where the range must match exactly, such as after restoring a history entry.
void expectRange(const TRChart &c, double lx, double ly, double hx, double hy, double tol = 1e-9)
{
    EXPECT_NEAR(c.RangeLoX(), lx, tol);
    EXPECT_NEAR(c.RangeLoY(), ly, tol);
    EXPECT_NEAR(c.RangeHiX(), hx, tol);
    EXPECT_NEAR(c.RangeHiY(), hy, tol);
}

} // namespace

TEST(RChartRange, SetRangeNormalisesLimits)
{
    // Equal limits are widened by one on each side (5..5 becomes 4..6), and swapped limits are put
    // in order.
    struct Case { double in[4]; double out[4]; } cases[] = {
        {{0, -60, 300, 110}, {0, -60, 300, 110}},
        {{5, 2, 5, 2}, {4, 1, 6, 3}},           // equal limits widened to +-1
        {{0, 7, 10, 7}, {0, 6, 10, 8}},
        {{300, 110, 0, -60}, {0, -60, 300, 110}}, // swapped limits put in order
    };
    for (const auto &c : cases) {
        TRChart chart;
        chart.SetRange(c.in[0], c.in[1], c.in[2], c.in[3]);
        expectRange(chart, c.out[0], c.out[1], c.out[2], c.out[3], 0);
    }
    TRChart chart;
    chart.SetRange(1, 2, 3, 4);
    // One non-finite value makes the whole call ignored, including its finite limits, so the
    // previous range 1..3 by 2..4 stays.
    chart.SetRange(NAN, 0, 1, INFINITY);
    expectRange(chart, 1, 2, 3, 4, 0);
}

TEST(RChartItems, LinesAndMarksCarryTheDataColour)
{
    TRChart chart;
    EXPECT_EQ(chart.DataColor(), QColor(Qt::black));
    // MoveTo only places the pen. Each DrawTo records a line from the pen with the colour current
    // at that moment.
    chart.MoveTo(0, 0);
    chart.DrawTo(1, 2);
    chart.setDataColor(Qt::red);
    chart.DrawTo(3, 4);
    chart.MoveTo(10, 10);
    // The mark takes its own position and style 4 and leaves the pen at (10, 10), where the next
    // line starts.
    chart.MarkAt(5, 6, 4);
    chart.DrawTo(11, 12);
    const auto &items = chart.Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, TChartItem::Line);
    EXPECT_EQ(items[0].color, QColor(Qt::black));
    EXPECT_DOUBLE_EQ(items[0].x1, 0);
    EXPECT_DOUBLE_EQ(items[0].y2, 2);
    EXPECT_EQ(items[1].color, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(items[1].x1, 1); // continues from the last point
    EXPECT_DOUBLE_EQ(items[1].y1, 2);
    EXPECT_EQ(items[2].kind, TChartItem::Mark);
    EXPECT_EQ(items[2].style, 4);
    EXPECT_DOUBLE_EQ(items[2].x1, 5);
    EXPECT_DOUBLE_EQ(items[3].x1, 10); // a mark does not move the pen
    EXPECT_DOUBLE_EQ(items[3].y1, 10);
    chart.ClearGraf();
    EXPECT_TRUE(chart.Items().empty());
}

TEST(RChartHistory, StepsBackThroughRangeChanges)
{
    TRChart chart;
    EXPECT_EQ(chart.zoomHistoryCount(), 0);
    // Ten range changes leave a count of 8. Steps -1 to -7 reach back to 9..3, while -8, positive
    // steps and larger jumps are ignored.
    for (int i = 1; i <= 10; ++i)
        chart.SetRange(0, 0, i, i);
    EXPECT_EQ(chart.zoomHistoryCount(), 8);
    chart.ZoomHistory(-1);
    expectRange(chart, 0, 0, 9, 9, 0);
    chart.ZoomHistory(-7);
    expectRange(chart, 0, 0, 3, 3, 0);
    chart.ZoomHistory(0);
    expectRange(chart, 0, 0, 10, 10, 0);
    for (int ignored : {1, -8, -100}) {
        chart.ZoomHistory(ignored);
        expectRange(chart, 0, 0, 10, 10, 0);
    }
    // Looking back does not rewrite the history.
    chart.ZoomHistory(-2);
    // Steps are counted from the newest entry, not from the view shown, so -2 twice both give
    // 0..8.
    chart.ZoomHistory(-2);
    expectRange(chart, 0, 0, 8, 8, 0);
    // Unfilled entries leave the view as it is.
    TRChart fresh;
    fresh.SetRange(1, 1, 2, 2);
    // With only one range set, the entry one step back is still empty and the view does not
    // change.
    fresh.ZoomHistory(-1);
    expectRange(fresh, 1, 1, 2, 2, 0);
}

TEST(RChartLog, RefusedBelowLimitOrWithDateLabels)
{
    // The accepted lower limit starts at exactly 1e-100: 1e-101 is refused, as are zero and
    // negatives.
    struct Case { double lo; bool accepted; } cases[] = {
        {0, false}, {-5, false}, {1e-101, false}, {1e-100, true}, {0.5, true},
    };
    for (const auto &c : cases) {
        TRChart chart;
        chart.SetRange(c.lo, c.lo, 300, 300);
        chart.setLogScaleX(true);
        chart.setLogScaleY(true);
        EXPECT_EQ(chart.LogScaleX(), c.accepted) << c.lo;
        EXPECT_EQ(chart.LogScaleY(), c.accepted) << c.lo;
        chart.setLogScaleX(false);
        EXPECT_FALSE(chart.LogScaleX());
    }
    TRChart dated;
    dated.SetRange(1, 1, 300, 300);
    // Date-time labels block a log scale on X only; Y is independent.
    dated.setXLabelType(ftDateTime);
    dated.setLogScaleX(true);
    dated.setLogScaleY(true);
    EXPECT_FALSE(dated.LogScaleX());
    EXPECT_TRUE(dated.LogScaleY());
}

TEST(RChartLog, NonPositiveLowerLimitIsRaisedOnALogAxis)
{
    TRChart chart;
    chart.SetRange(10, 1, 300, 100);
    chart.setLogScaleX(true);
    // An axis already on a log scale keeps it, and the lower limit -48 is raised to 0.4, which is
    // a thousandth of the upper limit 400.
    chart.SetRange(-48, 1, 400, 100);
    EXPECT_TRUE(chart.LogScaleX());
    EXPECT_DOUBLE_EQ(chart.RangeLoX(), 0.4);
    EXPECT_DOUBLE_EQ(chart.RangeHiX(), 400);
}

TEST(RChartLabels, NumericLabelPlaces)
{
    // Places -2 takes the digits from the step (0.125 with step 0.025 gives "0.125"), and -1e-17
    // prints without a sign. Fixed places pad or round, and a large value switches to exponent
    // form.
    struct Case { double v; int places; double step; const char *text; } cases[] = {
        {100, -2, 50, "100"},   {2.5, -2, 0.5, "2.5"},   {0.125, -2, 0.025, "0.125"},
        {-60, -2, 20, "-60"},   {-1e-17, -2, 0.1, "0.0"}, {100, 2, 50, "100.00"},
        {0.12345, 3, 0.1, "0.123"}, {-0.0001, 2, 1, "0.00"}, {1.5e10, -2, 1e9, "1.5e+10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TRChart::FormatNumLabel(c.v, c.places, c.step).toStdString(), c.text)
            << c.v << " " << c.places << " " << c.step;
}

TEST_F(RChartMouse, ModeNoneIgnoresTheMouse)
{
    chart.setMouseAction(maNone);
    drag(&chart, centre(), centre() + QPoint(80, 40));
    wheel(&chart, centre(), 3);
    expectRange(chart, 0, -60, 300, 110, 0);
}

TEST_F(RChartMouse, PanMovesTheRangeWithTheMouse)
{
    chart.setMouseAction(maPan);
    const int before = chart.zoomHistoryCount();
    const QRect a = chart.dataArea();
    // A drag of half the width to the right and half the height up: 177 of 354 pixels and 148 of
    // 297.
    drag(&chart, centre(), centre() + QPoint(a.width() / 2, -a.height() / 2));
    // Half the width to the right shows data from further left; up likewise.
    const double dx = 300.0 * (a.width() / 2) / a.width();
    const double dy = 170.0 * (a.height() / 2) / a.height();
    expectRange(chart, -dx, -60 - dy, 300 - dx, 110 - dy, 1e-9);
    // The two moves inside one drag make a single entry, and one step back restores the start
    // range.
    EXPECT_EQ(chart.zoomHistoryCount(), before + 1); // one entry per gesture
    chart.ZoomHistory(-1);
    expectRange(chart, 0, -60, 300, 110, 0);
}

TEST_F(RChartMouse, PanOnALogAxisKeepsItsDecades)
{
    // Three decades across the axis: 1 to 1000.
    chart.SetRange(1, -60, 1000, 110);
    chart.setLogScaleX(true);
    chart.setMouseAction(maPan);
    const QRect a = chart.dataArea();
    drag(&chart, centre(), centre() + QPoint(a.width() / 3, 0));
    EXPECT_NEAR(std::log10(chart.RangeHiX() / chart.RangeLoX()), 3.0, 1e-9);
    // A third of 354 is 118 pixels, so lo = 10^(-118 * 3 / 354) = 0.1 and hi = 100, keeping the
    // ratio of 1000.
    EXPECT_NEAR(chart.RangeLoX(), std::pow(10.0, -1.0 * (a.width() / 3) * 3 / a.width()), 1e-9);
}

TEST_F(RChartMouse, ZoomDragAndZoomWindowShowTheChosenRectangle)
{
    for (TMouseActMode mode : {maZoomDrag, maZoomWind, maZoomWindPos}) {
        chart.SetRange(0, -60, 300, 110);
        chart.setMouseAction(mode);
        const QPoint p1 = at(50, 80), p2 = at(150, -20);
        if (mode == maZoomDrag) {
            drag(&chart, p1, p2);
        } else {
            click(&chart, p1);
            // A hover between the two clicks must not zoom. maZoomWindPos shows the pointer
            // position ("x: ..."), while maZoomWind shows no text.
            mouse(&chart, QEvent::MouseMove, (p1 + p2) / 2, Qt::NoButton);
            if (mode == maZoomWindPos)
                EXPECT_TRUE(chart.positionText().startsWith("x: ")) << chart.positionText().toStdString();
            else
                EXPECT_EQ(chart.positionText(), QString());
            expectRange(chart, 0, -60, 300, 110, 0); // nothing until the second corner
            click(&chart, p2);
        }
        EXPECT_NEAR(chart.RangeLoX(), 50, 1.0) << mode;
        EXPECT_NEAR(chart.RangeHiX(), 150, 1.0) << mode;
        EXPECT_NEAR(chart.RangeLoY(), -20, 1.0) << mode;
        EXPECT_NEAR(chart.RangeHiY(), 80, 1.0) << mode;
    }
    // The right button gives up a first corner.
    chart.SetRange(0, -60, 300, 110);
    chart.setMouseAction(maZoomWind);
    click(&chart, at(50, 80));
    // A right click drops the pending corner, so the next left click at (150, -20) becomes a new
    // first corner rather than completing a zoom.
    mouse(&chart, QEvent::MouseButtonPress, at(100, 0), Qt::RightButton);
    mouse(&chart, QEvent::MouseButtonRelease, at(100, 0), Qt::RightButton);
    click(&chart, at(150, -20));
    expectRange(chart, 0, -60, 300, 110, 0);
    click(&chart, at(250, 50));
    EXPECT_NEAR(chart.RangeLoX(), 150, 1.0);
    EXPECT_NEAR(chart.RangeHiX(), 250, 1.0);
    // A click without dragging does not zoom.
    chart.SetRange(0, -60, 300, 110);
    chart.setMouseAction(maZoomDrag);
    // Press and release at the same point do not count as a zoom rectangle.
    click(&chart, centre());
    expectRange(chart, 0, -60, 300, 110, 0);
}

TEST_F(RChartMouse, ConfinementHoldsUnderDragsAndWheel)
{
    // A fixed seed, printed and attached to every failure, so a failing sequence can be replayed.
    const unsigned seed = 20261212;
    std::mt19937 rng(seed);
    std::printf("confinement drags: seed %u\n", seed);
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    chart.ConfineZoomRange(-150, -100, 450, 150);
    const QRect a = chart.dataArea();
    std::uniform_int_distribution<int> px(a.left(), a.right()), py(a.top(), a.bottom());
    std::uniform_int_distribution<int> notches(-4, 4);
    auto inside = [&] {
        EXPECT_GE(chart.RangeLoX(), -150 - 1e-9);
        EXPECT_LE(chart.RangeHiX(), 450 + 1e-9);
        EXPECT_GE(chart.RangeLoY(), -100 - 1e-9);
        EXPECT_LE(chart.RangeHiY(), 150 + 1e-9);
        EXPECT_LT(chart.RangeLoX(), chart.RangeHiX());
        EXPECT_LT(chart.RangeLoY(), chart.RangeHiY());
    };
    for (int i = 0; i < 200; ++i) {
        // Cycles the enum values 1 to 4, the four modes used in this test.
        const TMouseActMode mode = TMouseActMode(1 + i % 4);
        chart.setMouseAction(mode);
        // p2's x lies three times as far from the centre as a random point, so it often falls
        // outside the data area or the widget.
        const QPoint p1(px(rng), py(rng)), p2(px(rng) * 3 - 2 * a.center().x(), py(rng));
        // Every fifth step is a wheel turn of up to 12 notches in either direction.
        if (i % 5 == 4)
            wheel(&chart, p1, notches(rng) * 3);
        else if (mode == maZoomWind || mode == maZoomWindPos) {
            click(&chart, p1);
            click(&chart, p2);
        } else
            drag(&chart, p1, p2);
        // After every gesture the range must stay inside the box and keep a positive width and
        // height.
        inside();
    }
    // Zooming out far ends at the box itself.
    chart.SetRange(0, -60, 300, 110);
    chart.setMouseAction(maPan);
    // Forty notches out end exactly at the box, within 1e-6, instead of overshooting.
    wheel(&chart, centre(), -40);
    expectRange(chart, -150, -100, 450, 150, 1e-6);
    // Without confinement the wheel goes further.
    chart.ConfineZoomRange(0, 0, 0, 0);
    wheel(&chart, centre(), -4);
    EXPECT_LT(chart.RangeLoX(), -150);
}

TEST_F(RChartMouse, WheelStepsInARowAreOneHistoryEntry)
{
    chart.setMouseAction(maZoomDrag);
    const int before = chart.zoomHistoryCount();
    // Five wheel steps in a row make one history entry and more than halve the width.
    for (int i = 0; i < 5; ++i)
        wheel(&chart, centre(), 1);
    EXPECT_EQ(chart.zoomHistoryCount(), before + 1);
    EXPECT_LT(chart.RangeHiX() - chart.RangeLoX(), 300 * 0.5);
    const TChartRange zoomed = chart.range();
    chart.ZoomHistory(-1);
    expectRange(chart, 0, -60, 300, 110, 0);
    // After looking back, the wheel starts a new entry.
    wheel(&chart, centre(), -1);
    EXPECT_EQ(chart.zoomHistoryCount(), before + 2);
    chart.ZoomHistory(-1);
    EXPECT_EQ(chart.range(), zoomed);
}

TEST(RChartLook, MarginsColoursShadowAndLines)
{
    TRChart chart;
    chart.resize(429, 349);
    chart.setChartColor(QColor(0xF0, 0xF0, 0xF0));
    chart.setShadowStyle(ssFlying);
    chart.setShadowColor(QColor(0x80, 0x80, 0x80));
    chart.setShadowBakColor(QColor(0xC0, 0xC0, 0xC0));
    chart.SetRange(0, 0, 10, 10);
    chart.setDataColor(Qt::red);
    chart.MoveTo(0, 5);
    chart.DrawTo(10, 5);
    // The widget is shown and events processed before grabbing so that the image has its final
    // size and paint.
    chart.show();
    QApplication::processEvents();
    chart.ShowGraf();
    const QImage img = chart.grab().toImage();
    const QRect a = chart.dataArea();
    // Margins of 60 left, 20 top, 15 right and 32 bottom around the data area.
    EXPECT_EQ(a, QRect(60, 20, 429 - 60 - 15, 349 - 20 - 32));
    auto px = [&](int x, int y) { return QColor(img.pixel(x, y)); };
    EXPECT_EQ(px(a.left() + 20, a.top() + 20), QColor(0xF0, 0xF0, 0xF0)); // data area
    EXPECT_EQ(px(5, 5), QColor(0xC0, 0xC0, 0xC0));                       // margin
    // The flying shadow is grey beside the data area at 40 pixels down but not at 2 pixels, so it
    // sits lower than the area.
    EXPECT_EQ(px(a.right() + 4, a.top() + 40), QColor(0x80, 0x80, 0x80)); // shadow to the right
    EXPECT_EQ(px(a.right() + 4, a.top() + 2), QColor(0xC0, 0xC0, 0xC0));  // which flies lower
    const int yLine = int(std::lround(chart.dataToPixel({5, 5}).y()));
    bool red = false;
    // Antialiasing may split the line over two rows, so three rows around its mapped y are checked
    // for a clearly red pixel.
    for (int dy = -1; dy <= 1; ++dy) {
        const QColor c = px(a.center().x(), yLine + dy);
        red = red || c.red() - c.green() > 60; // antialiased: red blended over two rows
    }
    EXPECT_TRUE(red) << "no red line at y " << yLine;
}
