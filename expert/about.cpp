/*
 * Builds the about dialog in code and sizes it to its text. The constructor places the labels, the
 * icon, the text area and the OK button at fixed positions. FormShow then measures the information
 * text wrapped to the text area's width and fits that area and the dialog to it, keeping OK in the
 * bottom-right corner. The text area is a plain widget that the dialog paints through its event
 * filter, using the same flags it measured with. Execute builds a new box on the stack, runs it
 * modally and destroys it on return.
 */
#include "about.h"

#include "helphint.h"
#include "trovixglyphs.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace trovix {

namespace {


// Shared by measuring and painting, so the measured height matches what is drawn.
constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

QString TAboutBox::InfoText()
{
    return QStringLiteral(
        "Trovix searches files on disk, or the units of the current project, for a text or a search "
        "expression while you go on working, and lists the matching lines by file.\n\n"
        "Double-click a line, or press the space bar on it, to open the code editor at that line.\n\n"
        "Choose Properties from the search window to set the menu shortcut, the default file "
        "extensions and your file aliases.");
}

QPixmap TAboutBox::ProductIcon()
{
    return ProductPixmap();
}

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Trovix"));
    setFont(DesignFont(11));
    RegisterHelpWindowOwner(this);

    Label1 = new QLabel(QStringLiteral("Trovix"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(DesignFont(15, true));
    Label3 = new QLabel(QStringLiteral("File search for the Object Pascal IDE"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(DesignFont(12));
    QPalette pal = Label3->palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    Label3->setPalette(pal);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(ProductIcon());
    PaintBox1 = new QWidget(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);

    const struct {
        QWidget *Control;
        int X, Y, W, H;
    } places[] = {
        {Label1, 64, 16, 200, 18}, {Label3, 64, 35, 257, 16},   {Image1, 17, 19, 32, 32},
        {PaintBox1, 64, 56, 257, 137}, {OKBtn, 248, 200, 75, 25},
    };
    for (const auto &p : places)
        p.Control->setGeometry(p.X, p.Y, p.W, p.H);
    resize(334, 228);

    PaintBox1->installEventFilter(this);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Runs after the geometry above is set, since it reads the text area's position and width and
    // OK's size.
    FormShow();
}

void TAboutBox::FormShow()
{
    // Out of the tab order: Enter and Escape still close the box.
    OKBtn->setFocusPolicy(Qt::NoFocus);
    const QFontMetrics fm(PaintBox1->font());
    // The huge height leaves only the text area's width, 257 pixels, to wrap the text.
    const QRect measured = fm.boundingRect(QRect(0, 0, PaintBox1->width(), 0x3FFFFFFF), kTextFlags, InfoText());
    const int width = PaintBox1->x() + measured.width() + 20;
    // The dialog's height is two lines of the dialog font, plus the text area's top at y 56, plus
    // the measured text height, plus the 25-pixel OK button.
    const int height = 2 * fontMetrics().height() + PaintBox1->y() + measured.height() + OKBtn->height();
    PaintBox1->resize(PaintBox1->width(), measured.height());
    setFixedSize(width, height);
    // OK sits 8 pixels in from the right and bottom edges.
    OKBtn->move(width - 8 - OKBtn->width(), height - 8 - OKBtn->height());
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PaintBox1 && event->type() == QEvent::Paint) {
        QPainter p(PaintBox1);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(PaintBox1->rect(), kTextFlags, InfoText());
        // Returning true keeps the widget's own paint handling from running.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::Execute(QWidget *parent)
{
    TAboutBox box(parent);
    box.exec();
}

} // namespace trovix
