/*
 * Shows a rendered picture in its own window at natural size inside a scroll area, and keeps that
 * window's position and size in the settings file between runs. PlacementOf and ApplyPlacement
 * convert between a widget's geometry and the stored placement record. The constructor applies a
 * stored record, and the destructor or SavePlacement writes one back, once. SetPicture hands the
 * image to a label on a canvas, and LayoutImage, rerun on every resize, positions the label and
 * sizes the canvas. TMainForm::ShowFullView renders a picture into this window and shows it
 * modally.
 */
#include "view.h"

#include "glyphs.h"
#include "glyra/graphic.h"

#include "toolbox/inifile.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace glyra {

FormPlacementValues PlacementOf(const QWidget *window)
{
    FormPlacementValues p;
    // The normal geometry is the restored rectangle, so a maximized window still stores the size
    // it returns to; where it is not valid, the current geometry is used.
    const QRect r = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    p.NormPos[0] = r.left();
    p.NormPos[1] = r.top();
    // Right and bottom are stored one past the last pixel: a window at (100, 50) sized 353 by 246
    // stores 100, 50, 453, 296.
    p.NormPos[2] = r.right() + 1;
    p.NormPos[3] = r.bottom() + 1;
    p.ShowCmd = window->isMaximized() ? 3 : window->isMinimized() ? 2 : 1;
    p.Visible = window->isVisible();
    return p;
}

void ApplyPlacement(QWidget *window, const FormPlacementValues &p)
{
    // Undoes the one-past storage, so 100, 50, 453, 296 gives back a 353 by 246 rectangle at (100,
    // 50); a rectangle without positive width and height leaves the geometry alone.
    const QRect r(QPoint(p.NormPos[0], p.NormPos[1]), QPoint(p.NormPos[2] - 1, p.NormPos[3] - 1));
    if (r.width() > 0 && r.height() > 0)
        window->setGeometry(r);
    // Never minimized: a window that would open so opens normally.
    if (p.ShowCmd == 3)
        window->setWindowState(Qt::WindowMaximized);
}

TViewForm::TViewForm(std::string settingsFile, QWidget *parent) : QDialog(parent), m_settingsFile(std::move(settingsFile))
{
    setObjectName(QStringLiteral("ViewForm"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    setSizeGripEnabled(false);
    resize(353, 246);
    // The default size is centred on the parent's screen, or on the primary screen without a
    // parent, before any stored placement replaces it.
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    ViewScrollBox = new QScrollArea(this);
    ViewScrollBox->setObjectName(QStringLiteral("ViewScrollBox"));
    ViewScrollBox->setFrameShape(QFrame::NoFrame);
    // Not resizable: the canvas keeps the size LayoutImage gives it, and that size decides when
    // scroll bars appear.
    ViewScrollBox->setWidgetResizable(false);
    ViewScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_canvas = new QWidget;
    ViewImage = new QLabel(m_canvas);
    ViewImage->setObjectName(QStringLiteral("ViewImage"));
    ViewScrollBox->setWidget(m_canvas);
    ViewScrollBox->horizontalScrollBar()->setTracking(true);
    ViewScrollBox->verticalScrollBar()->setTracking(true);

    // Without the settings file, or when the section cannot be read, the window keeps its centred
    // default.
    if (QFileInfo::exists(QString::fromStdString(m_settingsFile))) {
        toolbox::IniFile ini(m_settingsFile);
        FormPlacementValues p;
        if (ReadPlacement(ini, kViewPlacementSection, p))
            ApplyPlacement(this, p);
    }
}

TViewForm::~TViewForm()
{
    if (!m_saved) {
        try {
            // Exceptions are swallowed because a destructor must not throw.
            SavePlacement();
        } catch (const std::exception &) {
            // Nothing to report to at this point.
        }
    }
}

void TViewForm::SavePlacement()
{
    // Set before writing, so a failed write is not retried at destruction.
    m_saved = true;
    const FormPlacementValues p = PlacementOf(this);
    toolbox::IniFile ini(m_settingsFile);
    WritePlacement(ini, kViewPlacementSection, p);
}

void TViewForm::SetPicture(const QImage &image, const QString &caption)
{
    setWindowTitle(caption);
    ViewImage->setPixmap(QPixmap::fromImage(image));
    ViewImage->resize(image.size());
    LayoutImage();
}

void TViewForm::LayoutImage()
{
    // There is no layout, so the scroll area is stretched over the dialog by hand here.
    ViewScrollBox->setGeometry(rect());
    const QSize size = ViewImage->size();
    // Placed in the whole client area, as if there were no scroll bars.
    const TFitRect r = FitAndCenter(width(), height(), size.width(), size.height(), false, true);
    ViewImage->move(r.Left, r.Top);
    // The canvas reaches from its origin to the image's far corner, so the scroll area scrolls
    // only when that corner lies outside the window.
    m_canvas->resize(r.Left + r.Width, r.Top + r.Height);
}

void TViewForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutImage();
}

void TViewForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape closes the window here instead of going through QDialog's own handling.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace glyra

#include "main.h"

namespace glyra {

void TMainForm::ShowFullView(const TGlyraPicture &picture)
{
    // An empty picture leaves the window unopened.
    if (picture.Empty())
        return;
    ViewForm->SetPicture(RenderGraphic(TGraphic(picture), QSize(), palette().color(QPalette::Window)), Text(17));
    ShowModal(*ViewForm);
}

} // namespace glyra
