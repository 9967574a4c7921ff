#include "about.h"

#include "toolbox/ui/linklabel.h"
#include "toolbox/ui/secretpanel.h"
#include "toolbox/versioninfo.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace tessaro {

// The contact strings; each link shows one of the first three, and the third link opens the
// separate page address rather than the text it shows.
const char *const AuthorContact::EMail = "aurel.vantonder@example.org";
const char *const AuthorContact::WWW = "https://www.example.org/tessaro/";
const char *const AuthorContact::ICQ = "10427735";
const char *const AuthorContact::ICQPage = "https://icq.im/10427735";

namespace {

// A font sized in pixels rather than points, so text matches the fixed pixel geometry of the box
// at any screen resolution.
QFont pixelFont(const QString &family, int pixels)
{
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
}

} // namespace

QStringList TAboutBox::hiddenText()
{
    static const char *const lines[] = {
        "My code compiled at the first try. Suspicious.",
        "It worked yesterday. Yesterday is not a platform.",
        "A byte walked into a bar and asked for a nibble.",
        "The compiler is never wrong, only very literal.",
        "Begin and end are easy; the rest is debugging.",
        "Undo is the most honest button on the toolbar.",
        "Tabs or spaces? Yes.",
        "Press any key to continue. No, not that one.",
        "There is no place like 127.0.0.1.",
        "Every program has one more bug and one line too many.",
        "Real programmers count from zero.",
        "A semicolon a day keeps the compiler away.",
    };
    QStringList out;
    // Each line is followed by an empty string, so the twelve lines yield twenty-four entries for
    // the panel.
    for (const char *line : lines)
        out << QString::fromLatin1(line) << QString();
    return out;
}

QPixmap TAboutBox::programPicture()
{
    // A sheet of source code: coloured lines as the editor highlights them.
    QPixmap pm(64, 64);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The sheet's outline has its upper right corner cut off from (44, 3) to (56, 15); the grey
    // triangle drawn next shows that corner as folded.
    QPainterPath sheet;
    sheet.moveTo(10, 3);
    sheet.lineTo(44, 3);
    sheet.lineTo(56, 15);
    sheet.lineTo(56, 61);
    sheet.lineTo(10, 61);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(QColor(220, 220, 220));
    p.drawPolygon(QPolygonF({QPointF(44, 3), QPointF(44, 15), QPointF(56, 15)}));
    const QColor teal(0, 128, 128), navy(0, 0, 128), olive(128, 128, 0), maroon(128, 0, 0), black(0, 0, 0);
    struct Bar {
        int indent, width;
        QColor color;
    } bars[] = {{0, 18, teal}, {0, 14, teal}, {4, 26, black}, {4, 20, olive}, {4, 24, navy},
                {4, 12, maroon}, {4, 22, black}, {0, 10, teal}};
    p.setPen(Qt::NoPen);
    // Eight bars, 3 pixels high and 5 pixels apart from y 19, so the last spans 54 to 57, inside
    // the sheet whose bottom is at 61; each starts at x 15 plus its indent.
    int y = 19;
    for (const Bar &b : bars) {
        p.setBrush(b.color);
        p.drawRect(QRectF(15 + b.indent, y, b.width, 3));
        y += 5;
    }
    return pm;
}

TAboutBox::TAboutBox(QWidget *parent, const QString &programFile, UrlOpener openUrl)
    : QDialog(parent), m_openUrl(std::move(openUrl))
{
    // A null opener falls back to the desktop's URL handler, so a link click always has somewhere
    // to go.
    if (!m_openUrl)
        m_openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixed size: every child below is placed at absolute pixel positions that assume it.
    setFixedSize(387, 266);
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));

    rxscPanelAbout = new toolbox::ui::TSecretPanel(this);
    rxscPanelAbout->setObjectName(QStringLiteral("rxscPanelAbout"));
    rxscPanelAbout->setGeometry(9, 8, 369, 217);
    rxscPanelAbout->setLines(hiddenText());

    Image1 = new QLabel(rxscPanelAbout);
    Image1->setGeometry(8, 8, 64, 64);
    Image1->setPixmap(programPicture());

    rxlblTitle = new QLabel(QStringLiteral("Tessaro"), rxscPanelAbout);
    rxlblTitle->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 19));
    rxlblTitle->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    rxlblTitle->setGeometry(80, 10, 281, 26);
    rxlblVersion = new QLabel(rxscPanelAbout);
    rxlblVersion->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13));
    rxlblVersion->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    rxlblVersion->setGeometry(80, 38, 281, 18);
    RxlblCopyRight = new QLabel(rxscPanelAbout);
    RxlblCopyRight->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    RxlblCopyRight->setGeometry(80, 58, 281, 16);

    lblLicense = new QLabel(
        QStringLiteral("Tessaro is copyrighted freeware and the intellectual property of its author, "
                       "Aurel Vantonder. You may use it free of charge and without any obligation to the author."),
        rxscPanelAbout);
    lblLicense->setWordWrap(true);
    lblLicense->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblLicense->setGeometry(8, 88, 353, 39);

    // Height per caption line, with two pixels spare; the three caption lines get 3 * lh plus four
    // more pixels.
    const int lh = fontMetrics().lineSpacing() + 2;
    lblContactInfo = new QLabel(QStringLiteral("          E-Mail:\nWorld-Wide Web:\n     ICQ Number:"), rxscPanelAbout);
    lblContactInfo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblContactInfo->setGeometry(8, 140, 110, 3 * lh + 4);
    auto link = [&](const char *name, const char *text, int row) {
        auto *l = new toolbox::ui::LinkLabel(QString::fromLatin1(text), rxscPanelAbout);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(124, 140 + row * (fontMetrics().lineSpacing()), 230, fontMetrics().lineSpacing());
        return l;
    };
    lblEMail = link("lblEMail", AuthorContact::EMail, 0);
    lblWWW = link("lblWWW", AuthorContact::WWW, 1);
    lblICQ = link("lblICQ", AuthorContact::ICQ, 2);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    // Centred horizontally: (387 - 75) / 2 puts the 75-pixel button at x 156.
    OKButton->setGeometry((387 - 75) / 2, 233, 75, 25);

    connect(rxscPanelAbout, &toolbox::ui::TSecretPanel::dblClicked, this, &TAboutBox::rxscPanelAboutDblClick);
    // These labels lie on top of the panel and would take its double-clicks; filtering them makes
    // a double-click on the panel's content toggle it too.
    for (QWidget *w : std::initializer_list<QWidget *>{Image1, rxlblTitle, rxlblVersion, RxlblCopyRight, lblLicense,
                                                        lblContactInfo})
        w->installEventFilter(this);
    connect(lblEMail, &toolbox::ui::LinkLabel::clicked, this, &TAboutBox::lblEMailClick);
    connect(lblWWW, &toolbox::ui::LinkLabel::clicked, this, &TAboutBox::lblWWWClick);
    connect(lblICQ, &toolbox::ui::LinkLabel::clicked, this, &TAboutBox::lblICQClick);
    connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);

    // An empty program file means the running executable's own file.
    FormCreate(programFile.isEmpty() ? QCoreApplication::applicationFilePath() : programFile);
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormCreate(const QString &programFile)
{
    // The reader lives for these lines only; its buffer goes with it, also on an error.
    toolbox::TVersionInfo info(programFile.toStdString());
    RxlblCopyRight->setText(QString::fromStdString(info.LegalCopyright()));
    rxlblVersion->setText(QString::fromStdString(info.ProductVersion()) + QLatin1Char(' ') +
                          QString::fromStdString(info.Comments()));
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click on a filtered label is consumed after toggling, so the label sees none; other
    // events go on as usual.
    if (event->type() == QEvent::MouseButtonDblClick) {
        rxscPanelAboutDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::rxscPanelAboutDblClick()
{
    // Toggles between the normal contents and the hidden text.
    rxscPanelAbout->setActive(!rxscPanelAbout->Active());
}

void TAboutBox::lblEMailClick()
{
    // The mailto scheme makes the opener treat the address as mail rather than as a web page.
    m_openUrl(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(AuthorContact::EMail)));
}

void TAboutBox::lblWWWClick()
{
    m_openUrl(QUrl(QString::fromLatin1(AuthorContact::WWW)));
}

void TAboutBox::lblICQClick()
{
    m_openUrl(QUrl(QString::fromLatin1(AuthorContact::ICQPage)));
}

void TAboutBox::OKButtonClick()
{
    // The panel is deactivated before accepting, so the box closes showing its normal contents.
    rxscPanelAbout->setActive(false);
    accept();
}

void TAboutBox::Execute(QWidget *parent)
{
    // The box lives on the stack: exec blocks until it is closed, and the box is destroyed on
    // return. It is centred on the primary screen, not on the parent's.
    TAboutBox box(parent);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - QPoint(box.width() / 2, box.height() / 2));
    box.exec();
}

} // namespace tessaro
