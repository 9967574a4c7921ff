/*
 * Sizes the OK/Cancel base dialog with fixed pixel geometry instead of layouts. setClientSize
 * fixes the dialog's size and places the bevel and both buttons from the margins, and
 * bevelContents gives derived dialogs the inset area for their own controls. The constructor
 * applies 384 by 163, and a derived dialog calls setClientSize again to get another size.
 */
#include "okcancl1.h"

#include <QFrame>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace tessaro {

namespace {
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
} // namespace

TOKBottomDlg::TOKBottomDlg(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);
    // QDialog answers Escape with reject(), which is Cancel's result.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Places the bevel and buttons once, at the default size.
    setClientSize(384, 163);
}

void TOKBottomDlg::setClientSize(int width, int height)
{
    setFixedSize(width, height);
    // With 384 by 163, buttonTop is 163 - 8 - 25 = 130, and the bevel is 368 by 114 at (8, 8).
    // Cancel sits at x 301 and OK at x 218, so OK's right edge at 293 leaves one margin of 8
    // before Cancel.
    const int buttonTop = height - kMargin - kButtonHeight;
    Bevel1->setGeometry(kMargin, kMargin, width - 2 * kMargin, buttonTop - 2 * kMargin);
    CancelBtn->setGeometry(width - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    OKBtn->setGeometry(width - 2 * (kMargin + kButtonWidth), buttonTop, kButtonWidth, kButtonHeight);
}

QRect TOKBottomDlg::bevelContents() const
{
    // The bevel inset by one margin on each side; for 384 by 163 this is (16, 16, 352, 98).
    return Bevel1->geometry().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

void TOKBottomDlg::showEvent(QShowEvent *event)
{
    // Centred on the screen, as the form's position says.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        move(avail.center() - QPoint(width() / 2, height() / 2));
    }
    QDialog::showEvent(event);
}

} // namespace tessaro
