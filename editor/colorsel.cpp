/*
 * The display settings dialog edits the editor's background, text colour, font and highlighting
 * colours against a sample text highlighted by the dialog's own highlighter. LoadFrom copies the
 * memo's settings and the nine highlight classes into the sample. The attribute list picks what
 * the colour box edits, with itemOf mapping each entry to a highlight class, or to none for
 * background and normal text. StoreTo copies the settings back. Execute runs this sequence and
 * stores only when the dialog is accepted, so a cancelled dialog leaves memo and highlighter
 * untouched.
 */
#include "colorsel.h"

#include "toolbox/highlight/oophilit.h"
#include "toolbox/memo/plusmemo.h"
#include "toolbox/ui/colorcombo.h"
#include "toolbox/ui/dialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace tessaro {

using toolbox::THighlightInfo;
using toolbox::TOOPHighlighter;
using toolbox::TPlusMemo;
using toolbox::ui::qcolorFromValue;
using toolbox::ui::valueFromQColor;

namespace {

// The entries in their sorted order and what each edits.
enum Target { KeywordsASM, ASMHighlight, Background, CommentBrace, Directives, NormalText, Numbers, KeywordsOOP, Strings };
struct Entry {
    const char *caption;
    Target target;
};
// Listed by caption; a combo box index equals the index here, which itemOf and the change handlers
// rely on.
constexpr Entry kEntries[] = {
    {"Assembler Keywords", KeywordsASM}, {"Assembler Values", ASMHighlight},   {"Background Color", Background},
    {"Comments", CommentBrace},          {"Compiler Directives", Directives},  {"Normal Text", NormalText},
    {"Numberical Values", Numbers},      {"OO Pascal Keywords", KeywordsOOP}, {"String Values", Strings},
};

// The nine classes in the order they travel between editor and dialog.
using Item = THighlightInfo &(TOOPHighlighter::*)();
// Includes two comment classes that no entry edits, so they pass from editor to dialog and back
// unchanged.
constexpr Item kItems[] = {&TOOPHighlighter::ASMHighlight, &TOOPHighlighter::CommentBrace,
                           &TOOPHighlighter::CommentParAst, &TOOPHighlighter::CommentSingleLine,
                           &TOOPHighlighter::Directives,   &TOOPHighlighter::KeywordsASM,
                           &TOOPHighlighter::KeywordsOOP,  &TOOPHighlighter::Numbers,
                           &TOOPHighlighter::Strings};

} // namespace

// A Pascal fragment with assembler, a comment, a string, numbers and directives, giving the
// highlight classes text to colour.
const char *const TfrmDisplayDialog::kSampleText = "Procedure AsmblyRoutine;\r\n"
                                                   "var s : String; i : Integer;\r\n"
                                                   "begin\r\n"
                                                   "  asm\r\n"
                                                   "       mov eax,edx;     {Comment}\r\n"
                                                   "  end;\r\n"
                                                   "  s := 'This is a string value';\r\n"
                                                   "  {$IFNDEF VER120}\r\n"
                                                   "  i := 10;\r\n"
                                                   "  {$ELSE}\r\n"
                                                   "  i := 11;\r\n"
                                                   "  {$ENDIF}\r\n"
                                                   "end;";

TfrmDisplayDialog::TfrmDisplayDialog(toolbox::ui::Dialogs *dialogs, QWidget *parent)
    : TOKBottomDlg(parent), m_dialogs(dialogs), m_highlighter(std::make_unique<TOOPHighlighter>())
{
    setObjectName(QStringLiteral("frmDisplayDialog"));
    setWindowTitle(QStringLiteral("DisplayDialog"));
    setClientSize(350, 388);
    const QRect area = bevelContents();

    grpColors = new QGroupBox(QStringLiteral("&Color"), this);
    grpColors->setObjectName(QStringLiteral("grpColors"));
    grpColors->setGeometry(area.left(), area.top(), area.width(), 112);
    lblAttributes = new QLabel(QStringLiteral("&Attribute"), grpColors);
    lblAttributes->setGeometry(12, 22, 180, 16);
    cboAttributes = new QComboBox(grpColors);
    cboAttributes->setObjectName(QStringLiteral("cboAttributes"));
    cboAttributes->setGeometry(12, 38, 180, 24);
    for (const Entry &e : kEntries)
        cboAttributes->addItem(QString::fromLatin1(e.caption));
    lblAttributes->setBuddy(cboAttributes);
    lblColors = new QLabel(QStringLiteral("&Color"), grpColors);
    lblColors->setGeometry(12, 64, 180, 16);
    rxclcboColors = new toolbox::ui::TColorComboBox(grpColors);
    rxclcboColors->setObjectName(QStringLiteral("rxclcboColors"));
    rxclcboColors->setGeometry(12, 80, 180, 24);
    lblColors->setBuddy(rxclcboColors);
    btnFont = new QPushButton(QStringLiteral("&Font"), grpColors);
    btnFont->setObjectName(QStringLiteral("btnFont"));
    btnFont->setGeometry(area.width() - 12 - 75, 79, 75, 25);

    pmmoSampleText = new TPlusMemo(this);
    pmmoSampleText->setObjectName(QStringLiteral("pmmoSampleText"));
    // The sample fills the bevel area below the 120 pixels taken by the colour group and a gap.
    pmmoSampleText->setGeometry(area.left(), area.top() + 120, area.width(), area.height() - 120);
    pmmoSampleText->setReadOnly(true);
    pmmoSampleText->setFocusPolicy(Qt::NoFocus); // display only
    pmmoSampleText->setSeparators("\t ,.:;");
    pmmoSampleText->setWordWrap(true);
    pmmoSampleText->setOptions(toolbox::pmoWrapCaret | toolbox::pmoInsertKeyActive | toolbox::pmoWideOverwriteCaret |
                               toolbox::pmoLargeWordSelect | toolbox::pmoAutoScrollBars |
                               toolbox::pmoDiscardTrailingSpaces);
    oophlgtSample = m_highlighter.get();
    oophlgtSample->LoadEditorDesign();
    pmmoSampleText->loadFromBytes(kSampleText);
    // Loading the sample is not an edit, so the modified flag is reset.
    pmmoSampleText->setModified(false);
    pmmoSampleText->setHighlighter(oophlgtSample);

    connect(cboAttributes, &QComboBox::currentIndexChanged, this, &TfrmDisplayDialog::cboAttributesChange);
    connect(rxclcboColors, &toolbox::ui::TColorComboBox::OnChange, this, &TfrmDisplayDialog::rxclcboColorsChange);
    connect(btnFont, &QPushButton::clicked, this, &TfrmDisplayDialog::btnFontClick);
    FormCreate();
}

TfrmDisplayDialog::~TfrmDisplayDialog()
{
    // Detached first, because the highlighter it points to is freed with m_highlighter before the
    // memo, a child widget, is deleted by the base destructor.
    pmmoSampleText->setHighlighter(nullptr);
}

void TfrmDisplayDialog::FormCreate()
{
    // The colour box is not synchronised here: it shows Black.
    QSignalBlocker block(cboAttributes);
    // Signals are blocked, so choosing the first entry does not run cboAttributesChange.
    cboAttributes->setCurrentIndex(0);
}

THighlightInfo *TfrmDisplayDialog::itemOf(int entry) const
{
    // An index out of range, including -1 for an empty list, yields no class, as do background and
    // normal text, which live on the memo instead.
    if (entry < 0 || entry >= int(std::size(kEntries)))
        return nullptr;
    TOOPHighlighter &h = *oophlgtSample;
    switch (kEntries[entry].target) {
    case KeywordsASM: return &h.KeywordsASM();
    case ASMHighlight: return &h.ASMHighlight();
    case CommentBrace: return &h.CommentBrace();
    case Directives: return &h.Directives();
    case Numbers: return &h.Numbers();
    case KeywordsOOP: return &h.KeywordsOOP();
    case Strings: return &h.Strings();
    case Background:
    case NormalText: return nullptr;
    }
    return nullptr;
}

bool TfrmDisplayDialog::currentColor(uint32_t &color)
{
    const int entry = cboAttributes->currentIndex();
    // With no entry chosen, color is left untouched, and false tells the caller to skip the
    // update.
    if (entry < 0)
        return false;
    // Background reads the memo's colour and normal text its font colour, both converted to the
    // value form the colour box uses.
    if (THighlightInfo *item = itemOf(entry))
        color = item->Foreground();
    else if (kEntries[entry].target == Background)
        color = valueFromQColor(pmmoSampleText->Color());
    else
        color = valueFromQColor(pmmoSampleText->FontColor());
    return true;
}

void TfrmDisplayDialog::cboAttributesChange()
{
    uint32_t color = 0;
    if (currentColor(color))
        rxclcboColors->setColorValue(color); // a colour outside the sixteen leaves the box as it was
}

void TfrmDisplayDialog::rxclcboColorsChange(uint32_t color)
{
    const int entry = cboAttributes->currentIndex();
    if (entry < 0)
        return;
    if (THighlightInfo *item = itemOf(entry)) {
        // A class colour changes the highlighting, so the sample is re-highlighted; background and
        // font colour take effect on the memo directly.
        item->SetForeground(color);
        refreshSample();
    } else if (kEntries[entry].target == Background) {
        pmmoSampleText->setColor(qcolorFromValue(color));
    } else {
        pmmoSampleText->setFontColor(qcolorFromValue(color));
    }
}

void TfrmDisplayDialog::btnFontClick()
{
    QFont font = pmmoSampleText->Font();
    // Without a dialogs service, or when the font dialog is cancelled, the font stays as it was.
    if (m_dialogs && m_dialogs->selectFont(this, font))
        pmmoSampleText->setFont(font);
}

void TfrmDisplayDialog::refreshSample()
{
    // The sample is there to show the classes: highlight it afresh with them.
    pmmoSampleText->setHighlighter(nullptr);
    pmmoSampleText->setHighlighter(oophlgtSample);
}

void TfrmDisplayDialog::LoadFrom(const TPlusMemo &memo, TOOPHighlighter &highlighter)
{
    // The memo's colours and fonts are copied before the classes, and refreshSample then shows
    // them together.
    pmmoSampleText->setColor(memo.Color());
    pmmoSampleText->setFont(memo.Font());
    pmmoSampleText->setFontColor(memo.FontColor());
    pmmoSampleText->setAltFont(memo.AltFont());
    for (Item item : kItems)
        (oophlgtSample->*item)().Assign((highlighter.*item)());
    refreshSample();
}

void TfrmDisplayDialog::StoreTo(TPlusMemo &memo, TOOPHighlighter &highlighter) const
{
    // Writes back the memo's colour, font and font colour, then each class in kItems.
    memo.setColor(pmmoSampleText->Color());
    memo.setFont(pmmoSampleText->Font());
    memo.setFontColor(pmmoSampleText->FontColor());
    for (Item item : kItems)
        (highlighter.*item)().Assign((oophlgtSample->*item)());
}

bool TfrmDisplayDialog::Execute(QWidget *parent, toolbox::ui::Dialogs *dialogs, TPlusMemo &memo,
                                TOOPHighlighter &highlighter)
{
    // The dialog lives only for this call, and its own highlighter goes with it.
    TfrmDisplayDialog dialog(dialogs, parent);
    dialog.LoadFrom(memo, highlighter);
    // Anything but acceptance returns false before StoreTo, leaving memo and highlighter as they
    // were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.StoreTo(memo, highlighter);
    return true;
}

} // namespace tessaro
