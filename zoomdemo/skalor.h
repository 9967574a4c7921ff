#pragma once
// The zoom and pan demo window: a chart with three fixed series and the
// controls that pan, zoom, step back, confine and switch to log scales.
#include "toolbox/rchart.h"

#include <QWidget>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TLogWarnForm;

inline const char kApplicationTitle[] = "Example of Zooming and Panning";

inline const char kHintOff[] = "Select from Zoom Mode box to use interactive zooming and panning";
inline const char kHintPan[] = "maPan: Click and drag on graphics";
inline const char kHintZoomWind[] = "maZoomWind: Click on graphics area to define window corners";
inline const char kHintZoomWindPos[] = "maZoomWindPos: Click on graphics area to define window corners";
inline const char kHintZoomDrag[] = "maZoomDrag: Click and drag on graphics";

// Shows a form modally; tests script the answer instead.
class TFormShower {
public:
    virtual ~TFormShower() = default;
    virtual int ShowModal(QDialog &form) = 0;
};

class QtFormShower : public TFormShower {
public:
    int ShowModal(QDialog &form) override;
};

// The program's own uniform generator in [0, 1): x <- x*134775813 + 1 mod 2^32,
// starting at 0, so every run draws the same noise.
class TRandomGen {
public:
    double Random()
    {
        m_seed = m_seed * 134775813u + 1u;
        return m_seed / 4294967296.0;
    }
    std::uint32_t seed() const { return m_seed; }

private:
    std::uint32_t m_seed = 0;
};

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TFormShower &shower, QWidget *parent = nullptr);

    // Handlers, named after their control and event.
    void FormActivate();
    void FormMouseMove();
    void RBPanClick();
    void RBZoomClick();
    void RBZoomWindClick();
    void RBZoomWindPosClick();
    void RBZoomPanOffClick();
    void ComboBox1Change(int index);
    void CBConfineClick();
    void But07Click();
    void But14Click();
    void ButNormClick();
    void CBLogXClick();
    void CBLogYClick();
    void BBtDoneClick();

    QFrame *Bevel1 = nullptr;
    toolbox::TRChart *RChart1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RBPan = nullptr;
    QRadioButton *RBZoom = nullptr;
    QRadioButton *RBZoomWind = nullptr;
    QRadioButton *RBZoomWindPos = nullptr;
    QRadioButton *RBZoomPanOff = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QCheckBox *CBConfine = nullptr;
    QPushButton *But07 = nullptr;
    QPushButton *But14 = nullptr;
    QPushButton *ButNorm = nullptr;
    QCheckBox *CBLogX = nullptr;
    QCheckBox *CBLogY = nullptr;
    QPushButton *BBtDone = nullptr;
    QLabel *PnlHints = nullptr;
    TLogWarnForm *LogWarnForm = nullptr;

protected:
    bool event(QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    void createControls();
    void setupChart();
    void setMode(toolbox::TMouseActMode mode, const char *hint);
    void zoomAboutCentre(bool grow);

    TFormShower &m_shower;
    TRandomGen m_random;
    bool m_activated = false;
};
