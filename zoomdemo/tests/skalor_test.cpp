/*
 * Drives the zoom and pan demo window through its own controls and through synthetic Qt mouse and
 * wheel events, then checks the chart's range, mouse action, hint text and items. A scripted
 * shower stands in for modal dialogs: it records each form's label texts and caption and answers
 * Accepted, so the log-scale warning can be checked without blocking. The fixture builds the form
 * with that shower and calls FormActivate in SetUp, so each fixture test starts with the series in
 * place. One standalone test shows the window instead, to check that the first show builds the
 * chart.
 */
#include "skalor.h"

#include "logwarn.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace toolbox;

namespace {

// Records every form shown modally and answers OK.
struct ScriptedShower : TFormShower {
    // One list per shown form, holding its label texts in findChildren order; captions holds the
    // matching window title at the same index.
    std::vector<QStringList> shown; // the texts of each shown form's labels
    std::vector<QString> captions;
    int ShowModal(QDialog &form) override
    {
        QStringList texts;
        for (QLabel *l : form.findChildren<QLabel *>())
            texts << l->text();
        shown.push_back(texts);
        captions.push_back(form.windowTitle());
        // Answering Accepted lets the handler carry on as if the user had pressed OK.
        return QDialog::Accepted;
    }
};

void mouse(QWidget *w, QEvent::Type type, QPoint p)
{
    // Press and move report the left button as held and release reports none, as in a real drag;
    // the move event has no triggering button.
    QMouseEvent ev(type, QPointF(p), w->mapToGlobal(QPointF(p)),
                   type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                   type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

void drag(QWidget *w, QPoint from, QPoint to)
{
    // A single move carries the whole displacement, so each drag is one step from from to to.
    mouse(w, QEvent::MouseButtonPress, from);
    mouse(w, QEvent::MouseMove, to);
    mouse(w, QEvent::MouseButtonRelease, to);
}

void wheel(QWidget *w, QPoint p, int notches)
{
    // 120 angle units make one notch, so notches of -3 send an angleDelta y of -360.
    QWheelEvent ev(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, 120 * notches),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

struct SkalorWindow : ::testing::Test {
    ScriptedShower shower;
    // Members initialise in declaration order: shower exists before form takes its reference, and
    // chart is read from form after form is built.
    TForm1 form{shower};
    TRChart *chart = form.RChart1;

    void SetUp() override { form.FormActivate(); }
    QPoint centre() const { return chart->dataArea().center(); }
    // With the default tolerance of 0, EXPECT_NEAR demands exact equality.
    void expectRange(double lx, double ly, double hx, double hy, double tol = 0)
    {
        EXPECT_NEAR(chart->RangeLoX(), lx, tol);
        EXPECT_NEAR(chart->RangeLoY(), ly, tol);
        EXPECT_NEAR(chart->RangeHiX(), hx, tol);
        EXPECT_NEAR(chart->RangeHiY(), hy, tol);
    }
};

} // namespace

TEST(SkalorRandom, GeneratorSequenceFromZero)
{
    TRandomGen g;
    // Each Random advances the seed before returning seed/2^32: 0*134775813+1 = 1, then
    // 1*134775813+1 = 134775814, and so on mod 2^32.
    const std::uint32_t expected[] = {1u, 134775814u, 3698175007u, 870078620u};
    for (std::uint32_t x : expected) {
        EXPECT_EQ(g.Random(), x / 4294967296.0);
        EXPECT_EQ(g.seed(), x);
    }
}

TEST_F(SkalorWindow, StartsWithModeOffAndTheThreeSeries)
{
    EXPECT_EQ(form.windowTitle(), QString("Time Series Plot"));
    EXPECT_EQ(form.size(), QSize(611, 419));
    EXPECT_TRUE(form.RBZoomPanOff->isChecked());
    EXPECT_EQ(chart->MouseAction(), maNone);
    EXPECT_EQ(form.PnlHints->text(),
              QString("Select from Zoom Mode box to use interactive zooming and panning"));
    // The starting view is x 0 to 300 and y -60 to 110.
    expectRange(0, -60, 300, 110);

    // Off: the mouse changes nothing.
    drag(chart, centre(), centre() + QPoint(90, 50));
    wheel(chart, centre(), -3);
    expectRange(0, -60, 300, 110);

    const auto &items = chart->Items();
    // Items 0 to 299 are black segments, red starts at index 300, and from index 600 the last 75
    // items are blue marks running from x 4 to x 300.
    ASSERT_EQ(items.size(), 675u);
    EXPECT_EQ(items[0].color, QColor(Qt::black));
    EXPECT_EQ(items[299].color, QColor(Qt::black));
    EXPECT_EQ(items[300].color, QColor(Qt::red));
    EXPECT_DOUBLE_EQ(items[300].x1, 0);
    EXPECT_DOUBLE_EQ(items[300].y1, 5);
    EXPECT_DOUBLE_EQ(items[300].y2, std::sin(0.05) * 0.1 * std::cos(0.04) + 5);
    EXPECT_EQ(items[600].kind, TChartItem::Mark);
    EXPECT_EQ(items[600].color, QColor(Qt::blue));
    EXPECT_EQ(items[600].style, 4);
    EXPECT_DOUBLE_EQ(items[600].x1, 4);
    EXPECT_DOUBLE_EQ(items[600].y1, std::cos(0.2) * 0.8);
    EXPECT_DOUBLE_EQ(items[674].x1, 300);

    // Activating again neither resets the view nor adds the series again.
    form.RBPan->click();
    // The range is changed so that a reset by the second FormActivate would show up.
    chart->SetRange(1, 2, 3, 4);
    form.FormActivate();
    EXPECT_EQ(chart->Items().size(), 675u);
    EXPECT_EQ(chart->MouseAction(), maPan);
    expectRange(1, 2, 3, 4);
}

TEST_F(SkalorWindow, NoisySeriesFollowsTheGenerator)
{
    // These are the first four generator outputs from the sequence test.
    const double r[] = {1 / 4294967296.0, 134775814 / 4294967296.0, 3698175007 / 4294967296.0,
                        870078620 / 4294967296.0};
    const auto &items = chart->Items();
    EXPECT_DOUBLE_EQ(items[0].x1, 0);
    EXPECT_DOUBLE_EQ(items[0].y1, 0);
    EXPECT_DOUBLE_EQ(items[0].x2, 1);
    // Each noisy point adds two draws, taken in order: item 0 uses r0 and r1, and item 1 uses r2
    // and r3.
    EXPECT_DOUBLE_EQ(items[0].y2, std::sin(0.04) * (1 / 30.0) + 0.1 + 20 * (r[0] + r[1]));
    EXPECT_DOUBLE_EQ(items[1].x2, 2);
    EXPECT_DOUBLE_EQ(items[1].y2, std::sin(0.08) * (2 / 30.0) + 0.2 + 20 * (r[2] + r[3]));
    // Worked out apart from the program.
    EXPECT_NEAR(items[0].y2, 0.7289317729147183, 1e-12);
    EXPECT_NEAR(items[1].y2, 21.4779162932353, 1e-12);
}

TEST_F(SkalorWindow, ModeButtonsSetTheMouseActionAndHint)
{
    struct Case { QRadioButton *rb; TMouseActMode mode; const char *hint; } cases[] = {
        {form.RBPan, maPan, "maPan: Click and drag on graphics"},
        {form.RBZoom, maZoomDrag, "maZoomDrag: Click and drag on graphics"},
        {form.RBZoomWind, maZoomWind, "maZoomWind: Click on graphics area to define window corners"},
        {form.RBZoomWindPos, maZoomWindPos, "maZoomWindPos: Click on graphics area to define window corners"},
        {form.RBZoomPanOff, maNone, "Select from Zoom Mode box to use interactive zooming and panning"},
    };
    for (const auto &c : cases) {
        // click() toggles the button and emits its signals, so the handler runs as it does from
        // the UI.
        c.rb->click();
        EXPECT_EQ(chart->MouseAction(), c.mode);
        EXPECT_EQ(form.PnlHints->text(), QString(c.hint));
    }
}

TEST_F(SkalorWindow, LogScaleRefusedAtStartShowsTheWarningOnce)
{
    for (QCheckBox *box : {form.CBLogX, form.CBLogY}) {
        // Clearing on each pass makes the count of one apply to each box alone.
        shower.shown.clear();
        box->click();
        // The start range holds zero on x and negatives on y, so the box springs back unchecked.
        EXPECT_FALSE(box->isChecked());
        ASSERT_EQ(shower.shown.size(), 1u);
        EXPECT_EQ(shower.captions[0], QString("Warning: Negative or Zero Parts of Axis !"));
        EXPECT_EQ(shower.shown[0], QStringList({
            "Sorry, you must not switch to logarithmic scales",
            "if parts of the axis are negative or zero.",
            "Hint: Pan the data window to a positive range by dragging",
            "using the mouse (select  Zoom Mode = pan)"}));
    }
    EXPECT_FALSE(chart->LogScaleX());
    EXPECT_FALSE(chart->LogScaleY());
}

TEST_F(SkalorWindow, LogScaleAllowedAfterPanningToPositiveValues)
{
    form.RBPan->click();
    const QRect a = chart->dataArea();
    // A third of the width to the left: x from 100 to 400.
    drag(chart, centre(), centre() - QPoint(a.width() / 3, 0));
    // Checked first, so that a refusal can only come from the log switch itself.
    ASSERT_GT(chart->RangeLoX(), 0);
    form.CBLogX->click();
    EXPECT_TRUE(form.CBLogX->isChecked());
    EXPECT_TRUE(chart->LogScaleX());
    EXPECT_TRUE(shower.shown.empty());

    // Unchecking goes back to linear without a warning.
    form.CBLogX->click();
    EXPECT_FALSE(chart->LogScaleX());
    form.CBLogX->click();
    ASSERT_TRUE(chart->LogScaleX());

    // Initial Display: linear, unchecked, the starting range, no warning.
    form.ButNorm->click();
    EXPECT_FALSE(chart->LogScaleX());
    EXPECT_FALSE(form.CBLogX->isChecked());
    EXPECT_TRUE(shower.shown.empty());
    expectRange(0, -60, 300, 110);
}

TEST_F(SkalorWindow, ZoomButtonsWorkInSinglePrecisionAboutTheCentre)
{
    form.But14->click();
    // The centre is (150, 25); the half spans are 300/2.8 and 170/2.8, rounded through float, and
    // the range must equal centre ± those values exactly.
    const double hx = float(300 / 2.8), hy = float(170 / 2.8);
    expectRange(150.0 - hx, 25.0 - hy, 150.0 + hx, 25.0 + hy);
    form.But07->click();
    // But07 after But14 restores the span only within float rounding, so the checks use
    // tolerances.
    EXPECT_NEAR(chart->RangeHiX() - chart->RangeLoX(), 300, 1e-4);
    EXPECT_NEAR(chart->RangeHiY() - chart->RangeLoY(), 170, 1e-4);
    EXPECT_NEAR((chart->RangeHiX() + chart->RangeLoX()) / 2, 150, 1e-5);
    EXPECT_NEAR((chart->RangeHiY() + chart->RangeLoY()) / 2, 25, 1e-5);
}

TEST_F(SkalorWindow, HistoryComboStepsBack)
{
    // Entry 0 is the current view and entries 1 to 7 step back one to seven views.
    ASSERT_EQ(form.ComboBox1->count(), 8);
    EXPECT_EQ(form.ComboBox1->currentText(), QString("Zoom History [0]"));
    EXPECT_EQ(form.ComboBox1->itemText(7), QString("Zoom History [-7]"));
    form.But14->click();
    const TChartRange zoomed = chart->range();
    // Index 1 is the view before But14.
    form.ComboBox1Change(1);
    expectRange(0, -60, 300, 110);
    form.ComboBox1Change(0);
    EXPECT_EQ(chart->range(), zoomed);
    form.ComboBox1Change(5); // not filled yet
    EXPECT_EQ(chart->range(), zoomed);
}

TEST_F(SkalorWindow, ConfinementHoldsForTheMouseOnly)
{
    form.CBConfine->click();
    EXPECT_TRUE(chart->isConfined());
    form.RBPan->click();
    const QRect a = chart->dataArea();
    for (int i = 0; i < 6; ++i)
        drag(chart, centre(), centre() + QPoint(a.width() / 2, -a.height() / 2));
    EXPECT_DOUBLE_EQ(chart->RangeLoX(), -150);
    EXPECT_DOUBLE_EQ(chart->RangeLoY(), -100); // dragging up shows lower values
    form.RBZoom->click();
    // Thirty wheel notches in zoom mode end at the same bounds, x -150 to 450 and y -100 to 150.
    wheel(chart, centre(), -30);
    expectRange(-150, -100, 450, 150, 1e-9);

    // The buttons set their range directly.
    form.ButNorm->click();
    // Three steps of But07 push past -150, because confinement limits only mouse actions.
    for (int i = 0; i < 3; ++i)
        form.But07->click();
    EXPECT_LT(chart->RangeLoX(), -150);

    form.CBConfine->click();
    EXPECT_FALSE(chart->isConfined());
}

TEST_F(SkalorWindow, DoneClosesTheWindow)
{
    // The window must be visible first, or the check after Done would prove nothing.
    form.show();
    ASSERT_TRUE(form.isVisible());
    form.BBtDone->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(SkalorStart, FirstShowBuildsTheChartOnce)
{
    ScriptedShower shower;
    TForm1 form(shower);
    EXPECT_TRUE(form.RChart1->Items().empty());
    form.show();
    // Delivers the events queued by show, so activation runs and adds the 675 items.
    QApplication::processEvents();
    EXPECT_EQ(form.RChart1->Items().size(), 675u);
    EXPECT_EQ(form.RChart1->MouseAction(), maNone);
    form.hide();
    // Showing a second time must not add the series again.
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.RChart1->Items().size(), 675u);
}

TEST_F(SkalorWindow, ZoomWindPosReadoutFollowsTheZoomWithoutAMouseMove)
{
    form.RBZoomWindPos->click();
    // Pins the range so that the corner pixels are worked out against the starting view.
    chart->SetRange(0, -60, 300, 110);
    const QPoint p1 = chart->dataToPixel({50, 80}).toPoint();
    const QPoint p2 = chart->dataToPixel({150, -20}).toPoint();
    mouse(chart, QEvent::MouseButtonPress, p1);
    mouse(chart, QEvent::MouseButtonRelease, p1);
    // The move after the first corner sets the readout to the data under p2.
    mouse(chart, QEvent::MouseMove, p2);
    const QPointF before = chart->pixelToData(p2);
    ASSERT_EQ(chart->positionText(),
              QStringLiteral("x: %1  y: %2").arg(QString::number(before.x(), 'g', 5), QString::number(before.y(), 'g', 5)));
    // The second corner zooms; the mouse rests there while the keyboard
    // zooms and steps back through the history: the readout shows what lies
    // under the mouse after each change.
    mouse(chart, QEvent::MouseButtonPress, p2);
    // The second corner at p2 zooms; the range's high x lands near 150 within a pixel's rounding.
    mouse(chart, QEvent::MouseButtonRelease, p2);
    ASSERT_NEAR(chart->RangeHiX(), 150, 1.0);
    auto readoutAt = [&](QPoint p) {
        const QPointF d = chart->pixelToData(p);
        return QStringLiteral("x: %1  y: %2").arg(QString::number(d.x(), 'g', 5), QString::number(d.y(), 'g', 5));
    };
    EXPECT_EQ(chart->positionText(), readoutAt(p2));
    // The zoom changes what lies under p2 with no mouse event, yet the readout must follow.
    form.But14->click();
    EXPECT_NE(chart->pixelToData(p2), before);
    EXPECT_EQ(chart->positionText(), readoutAt(p2));
    // Stepping back through the history must also refresh the readout.
    form.ComboBox1Change(1);
    EXPECT_EQ(chart->positionText(), readoutAt(p2));
}
