/*
 * Builds the chart demo window: a fixed-size form with a chart, mouse-mode radio buttons, a zoom
 * history list, confine and log-scale boxes, zoom buttons and a yellow hint panel. The constructor
 * makes the widgets, then sets the chart's settings, and the data are drawn only on the form's
 * first activation or showing. Each control's signal runs a handler that changes the chart's mouse
 * action, range, confinement or log scales. The log boxes check the chart's lower range and open
 * the warning dialog through the TFormShower handed in, which QtFormShower runs with the dialog's
 * own event loop.
 */
#include "skalor.h"

#include "logwarn.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

using toolbox::TMouseActMode;
using toolbox::TRChart;

namespace {

const QColor clSilver(0xC0, 0xC0, 0xC0);
const QColor clGray(0x80, 0x80, 0x80);
const QColor clYellow(0xFF, 0xFF, 0x00);

QFont arial15()
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(15);
    return f;
}

QFont systemBold17()
{
    QFont f;
    // Families are tried in this order, so a system without the first still gets a sans face.
    f.setFamilies({QStringLiteral("System"), QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    f.setPixelSize(17);
    f.setBold(true);
    return f;
}

// The glyph of the Done button: a green tick.
QIcon doneGlyph()
{
    // The pixmap is the same 18 px as the icon size set on the Done button, so it is not scaled.
    QPixmap pm(18, 18);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x00, 0x80, 0x00), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3, 9.5), QPointF(7.5, 14), QPointF(15, 4)}));
    p.end();
    return QIcon(pm);
}

} // namespace

int QtFormShower::ShowModal(QDialog &form)
{
    // Blocks in the dialog's own event loop until it closes and returns exec's result code.
    return form.exec();
}

// The shower is held by reference, so it must outlive the form. The widgets must exist before
// setupChart, which uses RChart1; the warning dialog is a child of the form.
TForm1::TForm1(TFormShower &shower, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_shower(shower)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Time Series Plot"));
    setFixedSize(611, 419);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, clSilver);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(arial15());
    // FormMouseMove sees the mouse without a button pressed too.
    setMouseTracking(true);

    createControls();
    setupChart();
    LogWarnForm = new TLogWarnForm(this);
}

void TForm1::createControls()
{
    // The bevel lies 2 px outside the chart on each side (168 against 170, 433 against 429), so it
    // frames it.
    Bevel1 = new QFrame(this);
    Bevel1->setGeometry(168, 8, 433, 353);
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Raised);
    Bevel1->setLineWidth(1);

    RChart1 = new TRChart(this);
    RChart1->setObjectName(QStringLiteral("RChart1"));
    RChart1->setGeometry(170, 10, 429, 349);

    GroupBox1 = new QGroupBox(QStringLiteral("Zoom Mode"), this);
    GroupBox1->setGeometry(8, 8, 153, 121);
    auto radio = [this](const char *caption, int top) {
        auto *rb = new QRadioButton(QString::fromLatin1(caption), GroupBox1);
        rb->setFont(arial15());
        rb->setGeometry(16, top, 130, 17);
        return rb;
    };
    RBPan = radio("Pan", 24);
    RBZoom = radio("Zoom Drag", 40);
    RBZoomWind = radio("Zoom Window", 56);
    RBZoomWindPos = radio("Zoom WindPos", 72);
    RBZoomPanOff = radio("Off", 96);
    // Checking a button, by the user or by the program, runs its handler.
    connect(RBPan, &QRadioButton::toggled, this, [this](bool on) { if (on) RBPanClick(); });
    connect(RBZoom, &QRadioButton::toggled, this, [this](bool on) { if (on) RBZoomClick(); });
    connect(RBZoomWind, &QRadioButton::toggled, this, [this](bool on) { if (on) RBZoomWindClick(); });
    connect(RBZoomWindPos, &QRadioButton::toggled, this,
            [this](bool on) { if (on) RBZoomWindPosClick(); });
    connect(RBZoomPanOff, &QRadioButton::toggled, this,
            [this](bool on) { if (on) RBZoomPanOffClick(); });

    ComboBox1 = new QComboBox(this);
    ComboBox1->setGeometry(8, 136, 153, 25);
    // Eight entries; entry k is labelled [-k], and ComboBox1Change passes -k, so entry 3 asks the
    // chart for history step -3.
    for (int k = 0; k <= 7; ++k)
        ComboBox1->addItem(k == 0 ? QStringLiteral("Zoom History [0]")
                                  : QStringLiteral("Zoom History [-%1]").arg(k));
    ComboBox1->setCurrentIndex(0);
    // activated: choosing the shown entry again steps back again.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);

    CBConfine = new QCheckBox(QStringLiteral("Confine Zoom/Pan"), this);
    CBConfine->setGeometry(8, 168, 145, 17);
    connect(CBConfine, &QCheckBox::toggled, this, &TForm1::CBConfineClick);

    auto button = [this](const QString &caption, int x, int y, int w, int h) {
        auto *b = new QPushButton(caption, this);
        b->setFont(systemBold17());
        b->setGeometry(x, y, w, h);
        return b;
    };
    // But07 widens each axis range 1.4 times and But14 narrows it to 1/1.4, both about the centre.
    But07 = button(QStringLiteral("x 0.7"), 8, 200, 73, 25);
    But14 = button(QStringLiteral("x 1.4"), 88, 200, 73, 25);
    ButNorm = button(QStringLiteral("Initial Display"), 8, 232, 153, 25);
    connect(But07, &QPushButton::clicked, this, &TForm1::But07Click);
    connect(But14, &QPushButton::clicked, this, &TForm1::But14Click);
    connect(ButNorm, &QPushButton::clicked, this, &TForm1::ButNormClick);

    CBLogX = new QCheckBox(QStringLiteral("log. x scale"), this);
    CBLogX->setGeometry(32, 264, 121, 25);
    CBLogY = new QCheckBox(QStringLiteral("log. y scale"), this);
    CBLogY->setGeometry(32, 288, 121, 25);
    // A change of state runs the handler, also when the handler makes it.
    connect(CBLogX, &QCheckBox::toggled, this, &TForm1::CBLogXClick);
    connect(CBLogY, &QCheckBox::toggled, this, &TForm1::CBLogYClick);
    for (QCheckBox *cb : {CBConfine, CBLogX, CBLogY})
        cb->setFont(arial15());

    BBtDone = button(QStringLiteral("Done"), 8, 320, 153, 41);
    BBtDone->setIcon(doneGlyph());
    BBtDone->setIconSize(QSize(18, 18));
    connect(BBtDone, &QPushButton::clicked, this, &TForm1::BBtDoneClick);

    // Its text is set by setMode and by FormActivate.
    PnlHints = new QLabel(this);
    PnlHints->setGeometry(8, 376, 593, 33);
    PnlHints->setAlignment(Qt::AlignCenter);
    PnlHints->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PnlHints->setLineWidth(2);
    PnlHints->setAutoFillBackground(true);
    QPalette hp = PnlHints->palette();
    hp.setColor(QPalette::Window, clYellow);
    hp.setColor(QPalette::WindowText, Qt::black);
    PnlHints->setPalette(hp);
}

// The chart's stored settings.
void TForm1::setupChart()
{
    TRChart *c = RChart1;
    c->setAutoRedraw(true);
    c->setLRim(60);
    c->setRRim(15);
    c->setTRim(20);
    c->setDecPlaceX(-2);
    c->setDecPlaceY(-2);
    c->setGridStyle(toolbox::gsNone);
    c->setChartColor(QApplication::palette().color(QPalette::Button));
    c->setCaption(QStringLiteral("Caption"));
    // Day-month-year with month names, kept for date/time labels.
    c->setDateTimeFormat(QStringLiteral("dd-MMM-yyyy hh:mm:ss"));
    c->setXLabelType(toolbox::ftNum);
    c->setYLabelType(toolbox::ftNum);
    c->setShortTicksX(true);
    c->setShortTicksY(true);
    c->setShadowStyle(toolbox::ssFlying);
    c->setShadowColor(clGray);
    c->setShadowBakColor(clSilver);
    c->setMouseAction(toolbox::maPan);
    c->setMouseCursorFixed(false);
    // Range order is low x, low y, high x, high y.
    c->SetRange(0, -1, 100, 1);
    // The design range is where the chart starts, not a step to go back to.
    c->clearZoomHistory();
}

bool TForm1::event(QEvent *e)
{
    // The first showing counts as well: a window manager that keeps new
    // windows from taking the focus would otherwise leave the chart empty.
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        FormActivate();
    return QWidget::event(e);
}

void TForm1::mouseMoveEvent(QMouseEvent *e)
{
    // The base handler still runs after the cursor is reset.
    FormMouseMove();
    QWidget::mouseMoveEvent(e);
}

// Runs on the first activation only: later activations (say, after the
// warning window closes) would reset the mode and the view and append the
// series once more.
void TForm1::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;

    // Checking Off emits toggled only if it was not checked already; then RBZoomPanOffClick sets
    // no mouse action and the same hint.
    RBZoomPanOff->setChecked(true);
    PnlHints->setText(QString::fromLatin1(kHintOff));
    // The same range that ButNormClick returns to.
    RChart1->SetRange(0, -60, 300, 110);

    // A noisy trend in the chart's initial data colour, black.
    RChart1->MoveTo(0, 0);
    for (int i = 1; i <= 300; ++i) {
        // The two draws are kept in constants so their order is fixed; inside one expression it
        // would be unspecified. Without noise, i = 30 gives sin(1.2) * 1 + 3 ≈ 3.93.
        const double r1 = m_random.Random();
        const double r2 = m_random.Random();
        RChart1->DrawTo(i, std::sin(0.04 * i) * (i / 30.0) + i / 10.0 + 20 * (r1 + r2));
    }
    // A damped oscillation.
    RChart1->setDataColor(Qt::red);
    RChart1->MoveTo(0, 5);
    // At i = 100: sin(5) * 10 * cos(4) + 5 ≈ -0.959 * 10 * -0.654 + 5 ≈ 11.27.
    for (int i = 1; i <= 300; ++i)
        RChart1->DrawTo(i, std::sin(0.05 * i) * (i / 10.0) * std::cos(0.04 * i) + 5);
    // Every fourth point a marker.
    RChart1->setDataColor(Qt::blue);
    // Markers at i = 4, 8, ..., 300, 75 in all; at i = 300, y = cos(15) * 60 ≈ -45.6.
    for (int i = 1; i <= 300; ++i)
        if (i % 4 == 0)
            RChart1->MarkAt(i, std::cos(0.05 * i) * (i / 5.0), 4);
}

void TForm1::FormMouseMove()
{
    // Pops every override cursor left on the application's stack, then returns the form to its
    // parent's cursor.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    unsetCursor();
}

void TForm1::setMode(TMouseActMode mode, const char *hint)
{
    // Shared by the five radio handlers: mode and hint always change together.
    RChart1->setMouseAction(mode);
    PnlHints->setText(QString::fromLatin1(hint));
}

void TForm1::RBPanClick() { setMode(toolbox::maPan, kHintPan); }
void TForm1::RBZoomClick() { setMode(toolbox::maZoomDrag, kHintZoomDrag); }
void TForm1::RBZoomWindClick() { setMode(toolbox::maZoomWind, kHintZoomWind); }
void TForm1::RBZoomWindPosClick() { setMode(toolbox::maZoomWindPos, kHintZoomWindPos); }
void TForm1::RBZoomPanOffClick() { setMode(toolbox::maNone, kHintOff); }

void TForm1::ComboBox1Change(int index)
{
    // The first entry passes 0.
    RChart1->ZoomHistory(-index);
}

void TForm1::CBConfineClick()
{
    // Checked limits zoom and pan to x -150..450 and y -100..150; unchecked passes zeros in all
    // four places.
    if (CBConfine->isChecked())
        RChart1->ConfineZoomRange(-150, -100, 450, 150);
    else
        RChart1->ConfineZoomRange(0, 0, 0, 0);
}

// Centre and half-widths are held in single precision.
void TForm1::zoomAboutCentre(bool grow)
{
    // Example: x range 0..300 gives cx 150; growing gives hx = 300 * 1.4 / 2 = 210, so -60..360;
    // shrinking gives hx = 300 / 2.8 ≈ 107.14, so about 42.86..257.14, a width of 300 / 1.4.
    const double LoX = RChart1->RangeLoX(), HiX = RChart1->RangeHiX();
    const double LoY = RChart1->RangeLoY(), HiY = RChart1->RangeHiY();
    const float cx = float((HiX + LoX) / 2);
    const float cy = float((HiY + LoY) / 2);
    const float hx = grow ? float((HiX - LoX) * 1.4 / 2) : float((HiX - LoX) / 2.8);
    const float hy = grow ? float((HiY - LoY) * 1.4 / 2) : float((HiY - LoY) / 2.8);
    RChart1->SetRange(double(cx) - hx, double(cy) - hy, double(cx) + hx, double(cy) + hy);
    // The range change is followed by an explicit redraw.
    RChart1->ShowGraf();
}

void TForm1::But07Click() { zoomAboutCentre(true); }
void TForm1::But14Click() { zoomAboutCentre(false); }

void TForm1::ButNormClick()
{
    RChart1->setLogScaleX(false);
    RChart1->setLogScaleY(false);
    // Unchecking a checked box runs its handler, which still reads the old range, since SetRange
    // comes last.
    CBLogX->setChecked(false);
    CBLogY->setChecked(false);
    RChart1->SetRange(0, -60, 300, 110);
}

// Checking a box while the axis reaches zero or below: the chart refuses,
// unchecking the box runs this again, and that run shows the warning.
void TForm1::CBLogXClick()
{
    // The box is set back to what the chart accepted. In the else branch the box is already
    // unchecked, so setChecked(false) emits nothing and the chain ends. Example: range 0..300, so
    // RangeLoX is 0, not above 0: a refused check leads here and the warning opens.
    if (CBLogX->isChecked() || RChart1->RangeLoX() > 0) {
        RChart1->setLogScaleX(CBLogX->isChecked());
        CBLogX->setChecked(RChart1->LogScaleX());
    } else {
        m_shower.ShowModal(*LogWarnForm);
        CBLogX->setChecked(false);
    }
}

void TForm1::CBLogYClick()
{
    // The same steps as CBLogXClick, on the y axis and its low bound.
    if (CBLogY->isChecked() || RChart1->RangeLoY() > 0) {
        RChart1->setLogScaleY(CBLogY->isChecked());
        CBLogY->setChecked(RChart1->LogScaleY());
    } else {
        m_shower.ShowModal(*LogWarnForm);
        CBLogY->setChecked(false);
    }
}

void TForm1::BBtDoneClick()
{
    // Once the form, the only visible window, closes, app.exec in main returns.
    close();
}
