/*
 * Builds the about dialog by hand at fixed pixel positions: a sunken panel holds the icon, a
 * grey-to-white strip behind the bold product name, the version, a link, and the topic and bitmap
 * counts, with an OK button that accepts. A click on the link goes to the openUrl callback passed
 * in, or to QDesktopServices when that callback is empty. A right click on the link offers Copy.
 * TMainForm::ShowAbout fills in the language, the topic count, the total bitmap count and the
 * services' openUrl, then shows the box modally.
 */
#include "about.h"

#include "glyphs.h"
#include "main.h"
#include "messdlgs.h"

#include "toolbox/ui/linklabel.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace glyra {

namespace {

// The strip behind the product name: grey to white, left to right, in 255 steps.
class GradientFill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Band i runs from width*i/255 to width*(i+1)/255, so the bands tile the whole width with no
    // gaps. The colour is divided by steps-1 (254), so band 0 is 0x80 grey and band 254 is pure
    // white; band 127 gets 128 + 127*127/254 = 191.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor from(0x80, 0x80, 0x80), to(0xff, 0xff, 0xff);
        const int steps = 255;
        for (int i = 0; i < steps; ++i) {
            const int x0 = width() * i / steps, x1 = width() * (i + 1) / steps;
            const auto mix = [&](int a, int b) { return a + (b - a) * i / (steps - 1); };
            p.fillRect(x0, 0, x1 - x0, height(), QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                                                        mix(from.blue(), to.blue())));
        }
    }
};

// The parent owns the new label. Vertical centring is always added to whatever alignment the
// caller gives.
QLabel *label(QWidget *parent, const char *name, const QString &text, QRect r, Qt::Alignment align = Qt::AlignLeft)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setAlignment(align | Qt::AlignVCenter);
    return l;
}

// A sunken horizontal rule used as a separator inside the panel.
QFrame *line(QWidget *parent, const char *name, QRect r)
{
    auto *f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(r);
    return f;
}

} // namespace

TAboutBox::TAboutBox(int lang, int topics, int pictures, std::function<void(const QString &)> openUrl, QWidget *parent)
    : QDialog(parent), m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(LoadText(lang, 16));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(358, 279);
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(8, 8, 344, 223);
    GF1 = new GradientFill(panel);
    GF1->setObjectName(QStringLiteral("GF1"));
    GF1->setGeometry(60, 6, 282, 17);
    // The strip is hidden on screens with fewer than 16 bits of colour depth, and shown when the
    // dialog has no screen yet.
    GF1->setVisible(!screen() || screen()->depth() >= 16);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 32, 32);
    ProgramIcon->setPixmap(glyra::ProgramIcon().pixmap(32, 32));
    ProductName = label(panel, "ProductName", QStringLiteral("Glyra - Bitmap Catalog"), QRect(62, 8, 276, 15));
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    // The name label overlaps the gradient strip (the strip is at 60,6 and the name at 62,8), so a
    // transparent background lets the strip show through.
    ProductName->setAttribute(Qt::WA_TranslucentBackground);
    // The version text is text resource 65, with kVersion as its only argument.
    VersionLabel = label(panel, "VersionLabel", FormatText(LoadText(lang, 65), {QString::fromLatin1(kVersion)}),
                         QRect(62, 24, 276, 16));
    label(panel, "Label3", LoadText(lang, 21), QRect(62, 45, 276, 16));
    UrlLabel = new toolbox::ui::LinkLabel(QString::fromLatin1(kAuthorUrl), panel);
    UrlLabel->setObjectName(QStringLiteral("UrlLabel"));
    UrlLabel->setGeometry(62, 60, 276, 16);
    UrlLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(UrlLabel, &toolbox::ui::LinkLabel::clicked, this, [this] {
        const QString url = UrlLabel->text();
        // The cast to void gives both branches of the conditional the same type, so it can stand
        // as a statement.
        m_openUrl ? m_openUrl(url) : void(QDesktopServices::openUrl(QUrl(url)));
    });
    connect(UrlLabel, &QWidget::customContextMenuRequested, this, [this](QPoint p) {
        QMenu menu(this);
        // The menu is a local object; exec blocks until an item is chosen or the menu is
        // dismissed, and only then is the menu destroyed.
        menu.addAction(QStringLiteral("Copy"), this, &TAboutBox::CopyUrl);
        menu.exec(UrlLabel->mapToGlobal(p));
    });
    line(panel, "Bevel2", QRect(62, 162, 280, 2));
    label(panel, "TopicsLabel", LoadText(lang, 32), QRect(62, 173, 180, 16));
    TopicsNumLabel = label(panel, "TopicsNumLabel", QString::number(topics), QRect(253, 173, 89, 16), Qt::AlignRight);
    label(panel, "BitmapsLabel", LoadText(lang, 33), QRect(62, 195, 180, 16));
    BitmapsNumLabel =
        label(panel, "BitmapsNumLabel", QString::number(pictures), QRect(253, 195, 89, 16), Qt::AlignRight);
    line(panel, "Bevel1", QRect(62, 218, 280, 2));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(276, 246, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Centres the dialog in the primary screen's available area; without a screen it keeps its
    // default position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TAboutBox::CopyUrl() { QApplication::clipboard()->setText(UrlLabel->text()); }

void TMainForm::ShowAbout()
{
    // The box lives on the stack, so it exists only for the length of the modal run.
    TAboutBox box(Language, Topics.Count(), Topics.TotalBmpCount(), services().openUrl, this);
    ShowModal(box);
}

} // namespace glyra
