/*
 * Shows a 32 by 8 grid of all 256 byte values and reports the chosen one as text. Each cell shows
 * its byte's character through the code page conversion in shownCharacter, with control pictures
 * or the replacement character where a plain glyph would be invisible. Choosing a cell, by click,
 * by keyboard or through selectCode, passes through cellChosen, which fills the three read-only
 * boxes and sets the text to insert. Cancel and a plain Escape clear that text, while OK and the
 * close box keep it.
 */
#include "ascii.h"

#include "toolbox/ansi.h"
#include "toolbox/memo/plusmemo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessaro {

namespace {

// What a cell shows: the character, or for a control code its Unicode control
// picture (a byte the code page leaves undefined: the replacement character,
// as the editor shows it), so that no cell looks blank or like an ellipsis.
QString shownCharacter(int code)
{
    // Control codes map onto the control pictures block: code 9 becomes U+2409, and 0x7F gets its
    // own picture, U+2421.
    if (code < 0x20)
        return QString(QChar(char16_t(0x2400 + code)));
    if (code == 0x7F)
        return QString(QChar(char16_t(0x2421)));
    const char32_t cp = toolbox::cp1252ToUnicode(uint8_t(code));
    // A result in the C1 range 0x80 to 0x9F is shown as U+FFFD.
    if (cp >= 0x80 && cp < 0xA0)
        return QString(QChar(char16_t(0xFFFD)));
    return QString(QChar(char16_t(cp)));
}

} // namespace

TfrmASCIIChart::TfrmASCIIChart(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ASCII Chart"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    sgrdASCIIChart = new QTableWidget(8, 32, this);
    sgrdASCIIChart->setObjectName(QStringLiteral("sgrdASCIIChart"));
    sgrdASCIIChart->horizontalHeader()->hide();
    sgrdASCIIChart->verticalHeader()->hide();
    sgrdASCIIChart->horizontalHeader()->setMinimumSectionSize(1);
    sgrdASCIIChart->verticalHeader()->setMinimumSectionSize(1);
    sgrdASCIIChart->horizontalHeader()->setDefaultSectionSize(16);
    sgrdASCIIChart->verticalHeader()->setDefaultSectionSize(18);
    sgrdASCIIChart->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgrdASCIIChart->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgrdASCIIChart->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgrdASCIIChart->setSelectionMode(QAbstractItemView::SingleSelection);
    // Exact fit for 32 columns of 16 pixels and 8 rows of 18 pixels, plus the frame on both sides;
    // with scroll bars off, all 256 cells show at once.
    sgrdASCIIChart->setFixedSize(32 * 16 + 2 * sgrdASCIIChart->frameWidth(), 8 * 18 + 2 * sgrdASCIIChart->frameWidth());
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 32; ++c) {
            // Row r, column c holds code 32 * r + c: row 2, column 1 is code 65.
            auto *item = new QTableWidgetItem(shownCharacter(32 * r + c));
            item->setTextAlignment(Qt::AlignCenter);
            sgrdASCIIChart->setItem(r, c, item);
        }
    // No cell is current at first, so nothing is chosen until the user or selectCode picks one,
    // and textToInsert starts empty.
    sgrdASCIIChart->setCurrentCell(-1, -1);
    sgrdASCIIChart->clearSelection();

    edtCharactor = new QLineEdit(this);
    edtDecimalCode = new QLineEdit(this);
    edtHexidecimal = new QLineEdit(this);
    for (QLineEdit *e : {edtCharactor, edtDecimalCode, edtHexidecimal}) {
        e->setReadOnly(true);
        e->setFixedWidth(60);
    }
    auto *boxes = new QHBoxLayout;
    auto addBox = [&](const QString &caption, QLineEdit *edit) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(edit);
        boxes->addWidget(label);
        boxes->addWidget(edit);
        boxes->addSpacing(8);
    };
    addBox(QStringLiteral("Charactor:"), edtCharactor);
    addBox(QStringLiteral("Decimal Code:"), edtDecimalCode);
    addBox(QStringLiteral("Hexidecimal Code:"), edtHexidecimal);
    boxes->addStretch();

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel empties the text before rejecting, so callers see no choice after it.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_text.clear();
        reject();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *top = new QVBoxLayout(this);
    top->addWidget(sgrdASCIIChart);
    top->addLayout(boxes);
    top->addLayout(buttons);
    // The dialog keeps the layout's size and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(sgrdASCIIChart, &QTableWidget::currentCellChanged, this,
            [this](int row, int column, int, int) { cellChosen(row, column); });
}

void TfrmASCIIChart::keyPressEvent(QKeyEvent *event)
{
    // Escape is the Cancel button; only the close box keeps the choice.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        m_text.clear();
    // QDialog's handler then treats Escape as reject, after the text has been cleared; an Escape
    // with modifiers passes on with the text kept.
    QDialog::keyPressEvent(event);
}

void TfrmASCIIChart::selectCode(int code)
{
    // Setting the current cell fires currentCellChanged, which calls cellChosen just as a click
    // does; code 65 selects row 2, column 1.
    sgrdASCIIChart->setCurrentCell(code / 32, code % 32);
}

void TfrmASCIIChart::cellChosen(int row, int column)
{
    // A cleared current cell arrives as -1 and is ignored, keeping the previous choice.
    if (row < 0 || column < 0)
        return;
    const int code = 32 * row + column;
    const char byte = char(code);
    // The single byte is converted as ANSI text to make the inserted text, while the box shows
    // shownCharacter's form of it.
    m_text = toolbox::ansiToQString(std::string_view(&byte, 1));
    edtCharactor->setText(shownCharacter(code));
    edtDecimalCode->setText(QStringLiteral("#") + QString::number(code));
    // Code 10 shows as #10 and $0A: the hex value is padded to two digits and upper-cased.
    edtHexidecimal->setText(QStringLiteral("$") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
}

} // namespace tessaro
