/*
 * Builds and runs the editor's main window. The constructor lays out a gutter beside the memo and
 * creates the actions, menus, toolbar items and status panels. It then registers the rules that
 * enable or check actions and the properties the form storage keeps, and finally opens the file
 * named on the command line. Commands run through runCommand, so a thrown std::exception becomes
 * an error box and action states are recomputed afterwards. New, open, reopen and close go through
 * AskToSave first, so a modified document is offered for saving and a cancelled answer stops the
 * command. The free functions turn numbers, dates, colors and highlight formats into the text that
 * settings and inserted text use.
 */
#include "sdimain.h"

#include "ascii.h"
#include "icons.h"
#include "tabstops.h"

#include "toolbox/atomicfile.h"
#include "toolbox/inifile.h"
#include "toolbox/paths.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QPrinter>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>

#include <cmath>
#include <system_error>

namespace tessaro {

using namespace toolbox::ui;
using toolbox::TPlusGutter;
using toolbox::TPlusMemo;
using toolbox::TOOPHighlighter;
using namespace toolbox;

namespace {

// The ini section for the stored form properties, and also the prefix of the recent-files and
// toolbar-layout subsections.
const char *const kSettingsSection = "Display";

// File names go to the toolbox file functions in the 8-bit form QFile uses for file system names.
std::string localPath(const QString &fileName) { return QFile::encodeName(fileName).toStdString(); }

// Writes exactly the two spellings textBool accepts first, so a stored flag reads back unchanged.
QString boolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
// Accepts True or False in any case, or 1 or 0. Anything else, including an empty or damaged
// entry, returns def, so the caller's default survives.
bool textBool(const QString &s, bool def)
{
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1"))
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || s == QLatin1String("0"))
        return false;
    return def;
}

// The design font "System" 13 px: the platform's fixed-pitch font at that size.
QFont designFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // The TypeWriter hint lets Qt fall back to another fixed-pitch family when this one is not
    // installed.
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(13);
    return f;
}

} // namespace

// Inserts a comma before every third digit counted from the right. Example: "1234567" gets a comma
// at index 4 ("1234,567") and then at index 1, giving "1,234,567".
QString GroupThousands(const QString &digits)
{
    QString s = digits;
    int n = 0;
    // Walking down from the end means an insertion only shifts characters already passed. Stopping
    // at index 1 keeps a comma from being put before the first digit.
    for (qsizetype i = s.size() - 1; i > 0; --i) {
        if (++n % 3 == 0)
            s.insert(i, QLatin1Char(','));
    }
    return s;
}

LocaleFormats LocaleFormats::system() { return fromLocale(QLocale::system()); }

// Builds the separators and time format that dateTimeText and floatToText use from a Qt locale.
// Fields the locale does not settle keep their defaults.
LocaleFormats LocaleFormats::fromLocale(const QLocale &loc)
{
    LocaleFormats f;
    const QString shortDate = loc.dateFormat(QLocale::ShortFormat);
    // Only the first character that is neither a letter nor a digit is looked at. The break below
    // ends the scan whether or not it was accepted.
    for (QChar c : shortDate)
        if (!c.isLetterOrNumber()) {
            // A blank or a quote is no date separator: keep the default "/".
            if (c.isPunct() || c.isSymbol())
                f.dateSeparator = c;
            break;
        }
    QString lt = loc.timeFormat(QLocale::LongFormat);
    // Qt's long format names the time zone; the system's long time does not.
    lt.remove(QLatin1Char('t'));
    // Trimming drops the blank that the removed zone letter leaves at the end.
    f.longTimeFormat = lt.trimmed();
    // decimalPoint is a string in Qt; only its first character is used, and an empty one falls
    // back to a period.
    f.decimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char('.') : loc.decimalPoint().at(0);
    return f;
}

// Writes month, day and four-digit year, each joined by the locale's date separator. The time
// follows only when it is not exactly midnight. The result always ends with a blank, so typing
// continues after the inserted text.
QString dateTimeText(const QDateTime &local, const LocaleFormats &formats)
{
    const QDate d = local.date();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    QString s = two(d.month()) + formats.dateSeparator + two(d.day()) + formats.dateSeparator +
                QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    const QTime t = local.time();
    // At 00:00:00 only the date is written; one second later the long time format is appended.
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        s += QLatin1Char(' ') + t.toString(formats.longTimeFormat);
    return s + QLatin1Char(' ');
}

// Writes NaN and infinities as words and everything else with up to 15 significant digits.
// Exponents take the form nE±d with no plus sign and no leading zeros.
QString floatToText(double value, QChar decimalSeparator)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // The 'g' format with 15 significant digits gives "0.1" for 0.1 and "1e+20" for 1e20,
    // switching to an exponent only for very large or small values.
    QString s = QString::number(value, 'g', 15);
    // "1e+20" -> "1E20", "1e-05" -> "1E-5"
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        // The sign is noted before it is stripped, so it can be put back after the zero trimming.
        bool neg = exp.startsWith(QLatin1Char('-'));
        exp.remove(0, (exp.startsWith(QLatin1Char('-')) || exp.startsWith(QLatin1Char('+'))) ? 1 : 0);
        // Leading zeros go, but one digit always stays: "-05" becomes "5" and "+00" becomes "0".
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    // The separator is swapped last, so the exponent edit above only ever looks at a period.
    s.replace(QLatin1Char('.'), decimalSeparator);
    return s;
}

namespace {

// The order here is the order memoOptionNames writes names in; reading does not depend on it.
const std::pair<TPlusMemoOption, const char *> kMemoOptions[] = {
    {pmoAutoIndent, "pmoAutoIndent"},           {pmoBackIndent, "pmoBackIndent"},
    {pmoDiscardTrailingSpaces, "pmoDiscardTrailingSpaces"}, {pmoWrapCaret, "pmoWrapCaret"},
    {pmoInsertKeyActive, "pmoInsertKeyActive"}, {pmoWideOverwriteCaret, "pmoWideOverwriteCaret"},
    {pmoLargeWordSelect, "pmoLargeWordSelect"}, {pmoAutoScrollBars, "pmoAutoScrollBars"},
};

// Searched in both directions; a value missing from this table is written in hex by colorText.
const std::pair<uint32_t, const char *> kColorNames[] = {
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"}, {0x008080, "clOlive"},
    {0x800000, "clNavy"},  {0x800080, "clPurple"}, {0x808000, "clTeal"},  {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"}, {0x0000FF, "clRed"},   {0x00FF00, "clLime"},  {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},  {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"}, {0xFFFFFF, "clWhite"},
};

const std::pair<uint8_t, const char *> kStyles[] = {
    {fsBold, "fsBold"}, {fsItalic, "fsItalic"}, {fsUnderline, "fsUnderline"}, {fsStrikeOut, "fsStrikeOut"}};

// A value without a name is written as "$" and eight uppercase hex digits; 0x123456 becomes
// "$00123456".
QString colorText(uint32_t c)
{
    for (const auto &[value, name] : kColorNames)
        if (value == c)
            return QString::fromLatin1(name);
    return QStringLiteral("$%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
}

// Accepts a table name in any case, or "$" followed by hex digits. On failure, c is left untouched
// and false is returned; a lone "$" fails because the empty rest does not convert.
bool colorFromText(const QString &t, uint32_t &c)
{
    for (const auto &[value, name] : kColorNames)
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            c = value;
            return true;
        }
    if (t.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        const uint v = t.mid(1).toUInt(&ok, 16);
        if (ok)
            c = v;
        return ok;
    }
    return false;
}

} // namespace

// Bits set in options but missing from kMemoOptions produce no name.
QStringList memoOptionNames(TPlusMemoOptions options)
{
    QStringList out;
    for (const auto &[bit, name] : kMemoOptions)
        if (options & bit)
            out.append(QString::fromLatin1(name));
    return out;
}

// Names must match exactly, case included, and unknown names are skipped. Every option not named
// ends up cleared, so the result replaces rather than adds to the current options.
TPlusMemoOptions memoOptionsFromNames(const QStringList &names)
{
    TPlusMemoOptions o = 0;
    for (const auto &[bit, name] : kMemoOptions)
        if (names.contains(QString::fromLatin1(name)))
            o |= bit;
    return o;
}

// "AltFont,[fsBold],clBlack,clTeal": the published properties in their order.
QString highlightInfoToText(const THighlightInfo &info)
{
    // Style names follow kStyles order and are joined by setToText into its bracketed form.
    QStringList style;
    for (const auto &[bit, name] : kStyles)
        if (info.Style() & bit)
            style.append(QString::fromLatin1(name));
    return boolText(info.AltFont()) + QLatin1Char(',') + setToText(style) + QLatin1Char(',') +
           colorText(info.Background()) + QLatin1Char(',') + colorText(info.Foreground());
}

// Parses the text highlightInfoToText writes. info is overwritten only when every part is valid;
// otherwise it is left as it was and false comes back.
bool highlightInfoFromText(const QString &text, THighlightInfo &info)
{
    const int open = int(text.indexOf(QLatin1Char('[')));
    const int close = int(text.indexOf(QLatin1Char(']')));
    // Fails when there is no '[' or no ']' after it; a missing ']' gives -1, which is below any
    // open index.
    if (open < 0 || close < open)
        return false;
    // Everything before '[' with commas removed is the flag: "True,[" gives "True".
    const QString alt = text.left(open).remove(QLatin1Char(',')).trimmed();
    // After ']' come the two colors. Skipping empty parts drops the empty piece before the leading
    // comma, so ",clBlack,clTeal" yields exactly two.
    const QStringList colors = text.mid(close + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (colors.size() != 2 || (alt.compare(QLatin1String("True"), Qt::CaseInsensitive) != 0 &&
                               alt.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0))
        return false;
    uint8_t style = 0;
    // The bracketed part, brackets included, is handed to setFromText. Style names that are not in
    // kStyles are ignored rather than rejected.
    for (const QString &n : setFromText(text.mid(open, close - open + 1)))
        for (const auto &[bit, name] : kStyles)
            if (n == QLatin1String(name))
                style |= bit;
    uint32_t bg = 0, fg = 0;
    if (!colorFromText(colors[0].trimmed(), bg) || !colorFromText(colors[1].trimmed(), fg))
        return false;
    // Only reached once the flag, both colors and the brackets have all parsed.
    info = THighlightInfo(textBool(alt, false), style, bg, fg);
    return true;
}

// ---------------------------------------------------------------- construction

TfrmEditor::TfrmEditor(const Services &services, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_dialogs(services.dialogs),
      m_clock(services.clock ? services.clock : &toolbox::systemClock()), m_locale(services.locale),
      m_iniFileName(services.iniFileName)
{
    // The object name also names the window for the form storage created below.
    setObjectName(QStringLiteral("frmEditor"));
    resize(562, 294);
    // setCaption also sets the title that message boxes use, so dialogs created before any file
    // opens carry a caption.
    setCaption(QStringLiteral("Tessaro"));
    // The window itself has no context menu; the memo and the toolbar get their own in createMenus
    // and createToolbar.
    setContextMenuPolicy(Qt::NoContextMenu);

    pnlEditor = new QWidget(this);
    pnlEditor->setObjectName(QStringLiteral("pnlEditor"));
    pgutEditor = new TPlusGutter(pnlEditor);
    pgutEditor->setObjectName(QStringLiteral("pgutEditor"));
    pmmoEditor = new TPlusMemo(pnlEditor);
    pmmoEditor->setObjectName(QStringLiteral("pmmoEditor"));
    // Ties the gutter to the memo whose lines it numbers before both are placed in the layout,
    // where the memo takes all spare width.
    pgutEditor->setMemo(pmmoEditor);
    pgutEditor->setBaseWidth(41);
    pgutEditor->setColor(QApplication::palette().color(QPalette::Button)); // clBtnFace
    auto *layout = new QHBoxLayout(pnlEditor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pgutEditor);
    layout->addWidget(pmmoEditor, 1);
    setCentralWidget(pnlEditor);

    pmmoEditor->setColor(Qt::white);
    pmmoEditor->setFontColor(Qt::black);
    pmmoEditor->setFont(designFont());
    // A character the document's encoding cannot hold: offer UTF-8, or refuse it.
    pmmoEditor->setUnencodableHandler([this](const QString &character) {
        const QString text = QStringLiteral("The character \"") + character +
                             QStringLiteral("\" cannot be stored in Windows-1252, the encoding of this document.\n\n"
                                            "Convert the document to UTF-8? (No leaves the character out.)");
        // Any answer but Yes, including closing the box, leaves the character out and keeps the
        // encoding.
        if (m_dialogs->message(this, text, MsgDlgType::Confirmation, mbYes | mbNo, m_applicationTitle) != mrYes)
            return TPlusMemo::Unencodable::LeaveOut;
        // The status panel is refreshed whether or not the switch worked; a failed switch refuses
        // the character.
        const bool converted = pmmoEditor->setEncoding(TextEncoding::Utf8);
        ShowEncoding();
        return converted ? TPlusMemo::Unencodable::Converted : TPlusMemo::Unencodable::Refuse;
    });
    pgutEditor->setFont(designFont());
    QFont alt(QStringLiteral("Liberation Sans"));
    alt.setPixelSize(11);
    pmmoEditor->setAltFont(alt);
    pmmoEditor->setCaretWidth(2);
    pmmoEditor->setSeparators("\t ,.:;");
    // Caps how much undo history the memo keeps.
    pmmoEditor->setUndoMaxSpace(65536);
    pmmoEditor->setWordWrap(true);
    pmmoEditor->setTabStops(8);
    // Auto indent starts off; actAutoIndent and the stored options turn it on.
    pmmoEditor->setOptions(pmoWrapCaret | pmoInsertKeyActive | pmoWideOverwriteCaret | pmoLargeWordSelect |
                           pmoAutoScrollBars | pmoBackIndent | pmoDiscardTrailingSpaces);
    pmmoEditor->setOverwrite(false);
    // m_highlighter owns the highlighter; oophltEditor is a plain alias used by the rest of the
    // window and by the stored-property closures.
    m_highlighter = std::make_unique<TOOPHighlighter>();
    oophltEditor = m_highlighter.get();
    oophltEditor->LoadEditorDesign();
    pmmoEditor->setHighlighter(oophltEditor);
    // A caret or selection move refreshes the status panels and is passed on as caretMoved.
    connect(pmmoEditor, &TPlusMemo::OnSelMove, this, &TfrmEditor::pmmoEditorSelMove);
    // ShowCaretPosition also writes the Modified panel, which is why a change of the modified flag
    // calls it.
    connect(pmmoEditor, &TPlusMemo::modifiedChanged, this, [this](bool) { ShowCaretPosition(); });
    connect(pmmoEditor, &TPlusMemo::overwriteChanged, this, [this](bool) { ShowInsertMode(); });

    // prompt picks a message by int(Prompt), so the order of these add calls fixes which message
    // each Prompt value shows.
    msgsMain = new PresetMessages(*m_dialogs);
    // Each %s is filled from the values prompt passes, in order: the file name, then the verb.
    msgsMain->add({QStringLiteral("The file, %s has been modified.  Do you wish to save it before %s?"),
                   MsgDlgType::Confirmation, mbYesNoCancel, true});
    msgsMain->add({QStringLiteral("The currently untitled file has been modified.  Do you wish to save it before %s?"),
                   MsgDlgType::Confirmation, mbYesNoCancel, true});
    msgsMain->add({QStringLiteral("The file %s already exists.  Overwrite it?"), MsgDlgType::Confirmation,
                   mbYesNoCancel, true});

    // Description and pattern pairs separated by bars, shared by the open and save dialogs.
    const QString filter = QStringLiteral("Pascal Source-Code (*.pas)|*.pas|All Files (*.*)|*.*");
    OpenDialog.filter = filter;
    // A default extension written as a pattern ("*.pas") would be glued to a
    // typed name as ".*.pas"; the extension itself does what is meant.
    OpenDialog.defaultExt = QStringLiteral("pas");
    SaveDialog.filter = filter;
    SaveDialog.defaultExt = QStringLiteral("pas");

    // Keeps up to 10 recent file names; clicks reach rxmruReponClick through runCommand.
    rxmruRepon = new RecentFiles(this, 10);
    connect(rxmruRepon, &RecentFiles::clicked, this,
            [this](const QString &name) { runCommand([this, name] { rxmruReponClick(name); }); });

    // Must exist before createMenus and registerUpdates, which hook menus and rules to it. The
    // actions must exist before the menus and toolbar that show them, and the status panels before
    // anything that calls ShowCaretPosition.
    ActionList1 = new IdleActionUpdates(this);
    createActions();
    createPrinting();
    createMenus();
    createToolbar();
    createStatusBar();
    registerUpdates();

    dlgfndEditorSearch = new FindDialog(this);
    // Each search the dialog asks for runs through runCommand, so a failed search ends in an error
    // box instead of an escaped exception.
    connect(dlgfndEditorSearch, &FindDialog::find, this, [this] { runCommand([this] { dlgfndEditorSearchFind(); }); });

    // Properties are registered here, but they are only read back in showEvent, once every widget
    // they touch exists.
    rxfrmstMainForm = new FormStorage(this);
    rxfrmstMainForm->setIniSection(QString::fromLatin1(kSettingsSection));
    registerStoredProperties();

    // Comes last because it needs the storage, the highlighter and the status panels built above.
    FormCreate(arguments);
}

TfrmEditor::~TfrmEditor()
{
    try {
        // destroying may throw; there is no window left to report to, so the error is dropped.
        rxfrmstMainForm->destroying();
    } catch (const std::exception &) {
        // Nothing can be shown any more; the settings of this run are lost.
    }
    delete rxfrmstMainForm;
    delete msgsMain;
}

void TfrmEditor::FormCreate(const QStringList &arguments)
{
    try {
        // Uses the file name from the services when one is given, and otherwise tessaro.ini in the
        // user's settings folder.
        rxfrmstMainForm->setIniFileName(
            m_iniFileName.isEmpty() ? QString::fromStdString(toolbox::joinPath(toolbox::userFilesFolder(toolbox::UserFiles::Settings), "tessaro.ini"))
                                    : m_iniFileName);
        // Activated here so the restore in showEvent has a file to read.
        rxfrmstMainForm->setActive(true);
        // The short date format "MM/DD/YYYY" lives in dateTimeText.
        oophltEditor->CommentParAst().Assign(oophltEditor->CommentBrace());
        // Gives both remaining comment kinds the same format as brace comments.
        oophltEditor->CommentSingleLine().Assign(oophltEditor->CommentBrace());
        PrintCancelled = false;
        // Sets the untitled, unmodified state and fills the panels before any file is opened.
        ResetDocument();
        // A relative name is made full: the caption shows the full path, and a
        // recent-files entry must still find the file from another folder.
        if (!arguments.isEmpty())
            OpenDocument(arguments.first().isEmpty() ? arguments.first()
                                                     : QFileInfo(arguments.first()).absoluteFilePath());
    } catch (const std::exception &e) {
        // A failed open is reported, and the window still comes up with an empty document.
        showException(e);
    }
}

// Creates an action with its shortcut and an icon looked up by object name. The hint is split into
// a tooltip part and a status-bar part. The action is recorded in m_actions, and when execute is
// given it is connected through runCommand.
QAction *TfrmEditor::makeAction(const char *name, const QString &caption, const QKeySequence &shortcut,
                                const QString &hint, void (TfrmEditor::*execute)())
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(shortcut);
    a->setToolTip(shortHint(hint));
    a->setStatusTip(longHint(hint));
    a->setIcon(toolbarIcon(QString::fromLatin1(name)));
    a->setIconVisibleInMenu(true);
    if (execute) // the others are wired by the windows that complete the editor (setCommand)
        connect(a, &QAction::triggered, this, [this, execute] { runCommand([this, execute] { (this->*execute)(); }); });
    addAction(a); // shortcuts work while toolbar and menus are hidden
    m_actions.append(a);
    return a;
}

// Disconnecting every triggered connection from this action to the window, the one makeAction made
// included, leaves the new command as the only one run.
void TfrmEditor::setCommand(QAction *action, std::function<void()> execute)
{
    disconnect(action, &QAction::triggered, this, nullptr);
    connect(action, &QAction::triggered, this, [this, execute] { runCommand(execute); });
}

void TfrmEditor::createActions()
{
    using K = QKeySequence;
    FileNew1 = makeAction("FileNew1", QStringLiteral("&New"), K(Qt::CTRL | Qt::Key_N), QStringLiteral("New|Create a new file"), &TfrmEditor::FileNew1Execute);
    FileOpen1 = makeAction("FileOpen1", QStringLiteral("&Open"), K(Qt::CTRL | Qt::Key_O), QStringLiteral("Open|Open a file"), &TfrmEditor::FileOpen1Execute);
    FileSave1 = makeAction("FileSave1", QStringLiteral("&Save"), K(Qt::CTRL | Qt::Key_S), QStringLiteral("Save|Save current file"), &TfrmEditor::FileSave1Execute);
    FileSaveAs1 = makeAction("FileSaveAs1", QStringLiteral("Save &As..."), K(), QStringLiteral("Save As|Save current file with different name"), &TfrmEditor::FileSaveAs1Execute);
    actFilePrint = makeAction("actFilePrint", QStringLiteral("&Print..."), K(), QStringLiteral("Print|Prints the current file to the printer"), &TfrmEditor::actFilePrintExecute);
    actCancelPrint = makeAction("actCancelPrint", QStringLiteral("&Cancel Print"), K(), QStringLiteral("Cancel Print|Cancels the current print job"), &TfrmEditor::actCancelPrintExecute);
    FileExit1 = makeAction("FileExit1", QStringLiteral("E&xit"), K(), QStringLiteral("Exit|Exit application"), &TfrmEditor::FileExit1Execute);
    actEditUndo = makeAction("actEditUndo", QStringLiteral("&Undo"), K(Qt::CTRL | Qt::Key_Z), QStringLiteral("Undo|Undoes the last editing action"), &TfrmEditor::actEditUndoExecute);
    actEditRedo = makeAction("actEditRedo", QStringLiteral("&Redo"), K(), QStringLiteral("Redo|Repeats the last editing action"), &TfrmEditor::actEditRedoExecute);
    EditCut1 = makeAction("EditCut1", QStringLiteral("Cu&t"), K(Qt::CTRL | Qt::Key_X), QStringLiteral("Cut|Cuts the selection and puts it on the Clipboard"), &TfrmEditor::EditCut1Execute);
    EditCopy1 = makeAction("EditCopy1", QStringLiteral("&Copy"), K(Qt::CTRL | Qt::Key_C), QStringLiteral("Copy|Copies the selection and puts it on the Clipboard"), &TfrmEditor::EditCopy1Execute);
    EditPaste1 = makeAction("EditPaste1", QStringLiteral("&Paste"), K(Qt::CTRL | Qt::Key_V), QStringLiteral("Paste|Inserts Clipboard contents"), &TfrmEditor::EditPaste1Execute);
    actEditDelete = makeAction("actEditDelete", QStringLiteral("&Delete"), K(Qt::CTRL | Qt::Key_Delete), QStringLiteral("Delete|Deletes all of the selected text."), &TfrmEditor::actEditDeleteExecute);
    actEditSelectAll = makeAction("actEditSelectAll", QStringLiteral("Select &All"), K(), QStringLiteral("Select All|Selects all of text in the edit window."), &TfrmEditor::actEditSelectAllExecute);
    actInsert = makeAction("actInsert", QStringLiteral("&Insert/Overwrite"), K(Qt::Key_Insert), QStringLiteral("Insert/Overwrite|Toggles between Insert and Overwrite modes"), &TfrmEditor::actInsertExecute);
    actToolsInsertDateTime = makeAction("actToolsInsertDateTime", QStringLiteral("Insert &Date/Time"), K(), QStringLiteral("Date/Time|Inserts the current date and time."), &TfrmEditor::actToolsInsertDateTimeExecute);
    actEditFind = makeAction("actEditFind", QStringLiteral("Find..."), K(Qt::CTRL | Qt::Key_F), QStringLiteral("Find|Searches for a specific peace of text."), &TfrmEditor::actEditFindExecute);
    actEditFindNext = makeAction("actEditFindNext", QStringLiteral("Find &Next"), K(Qt::Key_F3), QStringLiteral("Find Next|Searches for another occurrence."), &TfrmEditor::actEditFindNextExecute);
    actEditGoToLine = makeAction("actEditGoToLine", QStringLiteral("&Go to Line..."), K(Qt::CTRL | Qt::Key_G), QStringLiteral("Go to Line|Moves the caret to a line of the file"), &TfrmEditor::actEditGoToLineExecute);
    actViewToolbar = makeAction("actViewToolbar", QStringLiteral("&Toolbar"), K(), QStringLiteral("Toolbar|Toggles the toolbar on or off"), &TfrmEditor::actViewToolbarExecute);
    actViewStatusBar = makeAction("actViewStatusBar", QStringLiteral("&Status Bar"), K(), QStringLiteral("Status Bar|Toggles the status bar on or off"), &TfrmEditor::actViewStatusBarExecute);
    actViewGutter = makeAction("actViewGutter", QStringLiteral("&Gutter"), K(), QStringLiteral("Gutter|Toggles the gutter between on and off"), &TfrmEditor::actViewGutterExecute);
    actViewFlatButtons = makeAction("actViewFlatButtons", QStringLiteral("&Flat Buttons"), K(), QStringLiteral("Flat Buttons|Toggles between flat-buttons and regular buttons"), &TfrmEditor::actViewFlatButtonsExecute);
    actViewCustomizeToolbar = makeAction("actViewCustomizeToolbar", QStringLiteral("&Customize Toolbar..."), K(), QStringLiteral("Customize Toolbar|Costomize the Toolbar to your taste"), &TfrmEditor::actViewCustomizeToolbarExecute);
    actViewDisplayOptions = makeAction("actViewDisplayOptions", QStringLiteral("&Display Options..."), K(), QStringLiteral("Display Options|Set colors and font for code display"), &TfrmEditor::actViewDisplayOptionsExecute);
    actEditTabStops = makeAction("actEditTabStops", QStringLiteral("Ta&b Stops..."), K(), QStringLiteral("Tab Stops...|Set spaces between tab-stop"), &TfrmEditor::actEditTabStopsExecute);
    actAutoIndent = makeAction("actAutoIndent", QStringLiteral("A&uto Indent"), K(), QStringLiteral("Auto Indent|Automaticaly indent lines"), &TfrmEditor::actAutoIndentExecute);
    actToolsCalculator = makeAction("actToolsCalculator", QStringLiteral("&Calculator..."), K(), QStringLiteral("Calculator|Insert results from a calculator"), &TfrmEditor::actToolsCalculatorExecute);
    actToolsASCIIChart = makeAction("actToolsASCIIChart", QStringLiteral("&ASCII Chart..."), K(), QStringLiteral("ASCII chart|Inserts character from an ASCII chart"), &TfrmEditor::actToolsASCIIChartExecute);
    HelpAbout1 = makeAction("HelpAbout1", QStringLiteral("&About..."), K(), QStringLiteral("About|Displays program information, version number, and copyright"), &TfrmEditor::HelpAbout1Execute);

    // These show state rather than run a one-off command; registerUpdates sets their checks.
    for (QAction *a : {actInsert, actViewToolbar, actViewStatusBar, actViewGutter, actViewFlatButtons, actAutoIndent})
        a->setCheckable(true);
    // Cancel Print starts disabled. Find Next stays disabled until the first search sets
    // m_searched.
    actCancelPrint->setEnabled(false);
    actEditFindNext->setEnabled(false);
}

void TfrmEditor::createMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [&](const QString &title, const QString &hint) {
        QMenu *m = bar->addMenu(title);
        m->menuAction()->setStatusTip(hint);
        m->setToolTipsVisible(false);
        return m;
    };
    QMenu *file = menu(QStringLiteral("&File"), QStringLiteral("File related commands"));
    file->addAction(FileNew1);
    file->addAction(FileOpen1);
    // The submenu's entries come from rxmruRepon.
    Reopen1 = file->addMenu(QStringLiteral("&Reopen"));
    Reopen1->setObjectName(QStringLiteral("Reopen1"));
    rxmruRepon->setMenu(Reopen1); // empty: disabled
    ReopenEncoding1 = file->addMenu(QStringLiteral("Reopen with &Encoding"));
    ReopenEncoding1->setObjectName(QStringLiteral("ReopenEncoding1"));
    // These two are made outside makeAction, so they have no icon or shortcut and are not in
    // m_actions.
    actReopenUtf8 = ReopenEncoding1->addAction(QStringLiteral("&UTF-8"));
    actReopenUtf8->setObjectName(QStringLiteral("actReopenUtf8"));
    actReopenAnsi = ReopenEncoding1->addAction(QStringLiteral("&Windows-1252"));
    actReopenAnsi->setObjectName(QStringLiteral("actReopenAnsi"));
    for (QAction *a : {actReopenUtf8, actReopenAnsi}) {
        a->setStatusTip(QStringLiteral("Reads the file again in this encoding"));
        a->setCheckable(true);
    }
    connect(actReopenUtf8, &QAction::triggered, this,
            [this] { runCommand([this] { ReopenWithEncoding(TextEncoding::Utf8); }); });
    connect(actReopenAnsi, &QAction::triggered, this,
            [this] { runCommand([this] { ReopenWithEncoding(TextEncoding::Windows1252); }); });
    file->addAction(FileSave1);
    file->addAction(FileSaveAs1);
    file->addSeparator();
    file->addAction(actFilePrint);
    file->addAction(actCancelPrint);
    file->addSeparator();
    file->addAction(FileExit1);

    QMenu *edit = menu(QStringLiteral("&Edit"), QStringLiteral("Edit commands"));
    edit->addActions({actEditUndo, actEditRedo});
    edit->addSeparator();
    edit->addActions({EditCut1, EditCopy1, EditPaste1, actEditDelete});
    edit->addSeparator();
    edit->addAction(actEditSelectAll);
    edit->addSeparator();
    edit->addActions({actInsert, actToolsInsertDateTime});
    edit->addSeparator();
    edit->addActions({actEditFind, actEditFindNext, actEditGoToLine});

    QMenu *view = menu(QStringLiteral("&View"), QStringLiteral("View commands"));
    view->addActions({actViewToolbar, actViewStatusBar, actViewGutter});
    view->addSeparator();
    view->addActions({actViewFlatButtons, actViewCustomizeToolbar});
    view->addSeparator();
    view->addActions({actViewDisplayOptions, actEditTabStops, actAutoIndent});

    QMenu *tools = menu(QStringLiteral("Tools"), QStringLiteral("Miscanalious tools"));
    tools->addActions({actToolsCalculator, actToolsASCIIChart});

    QMenu *help = menu(QStringLiteral("&Help"), QStringLiteral("Help topics"));
    help->addAction(HelpAbout1);

    // Update rules run before a menu opens as well as when idle.
    for (QMenu *m : {file, edit, view, tools, help})
        connect(m, &QMenu::aboutToShow, ActionList1, &IdleActionUpdates::updateNow);

    // Reuses the main actions, so enabling and checking stay in step with the menu bar.
    ppmuEditor = new QMenu(this);
    ppmuEditor->setObjectName(QStringLiteral("ppmuEditor"));
    ppmuEditor->addActions({actEditRedo, actEditUndo});
    ppmuEditor->addSeparator();
    ppmuEditor->addActions({EditCut1, EditCopy1, EditPaste1, actEditDelete});
    ppmuEditor->addSeparator();
    ppmuEditor->addAction(actEditSelectAll);
    ppmuEditor->addSeparator();
    ppmuEditor->addAction(actInsert);
    connect(ppmuEditor, &QMenu::aboutToShow, ActionList1, &IdleActionUpdates::updateNow);
    // With a custom policy, the memo emits a request instead of showing its own default menu.
    pmmoEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pmmoEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ppmuEditor->exec(pmmoEditor->viewport()->mapToGlobal(pos)); });

    // Opens on a right click on the toolbar, through the connection at the end of createToolbar.
    pmmoToolbar = new QMenu(this);
    pmmoToolbar->setObjectName(QStringLiteral("pmmoToolbar"));
    pmmoToolbar->addAction(actViewToolbar);
    pmmoToolbar->addSeparator();
    pmmoToolbar->addActions({actViewFlatButtons, actViewCustomizeToolbar});
    connect(pmmoToolbar, &QMenu::aboutToShow, ActionList1, &IdleActionUpdates::updateNow);
}

void TfrmEditor::createToolbar()
{
    rxsbrEditor = new SpeedBar(QStringLiteral("Toolbar"), this);
    rxsbrEditor->setObjectName(QStringLiteral("rxsbrEditor"));
    addToolBar(Qt::TopToolBarArea, rxsbrEditor);
    // Each section index returned here is passed back to addItem by the add helper below.
    const int file = rxsbrEditor->addSection(QStringLiteral("File"));
    const int edit = rxsbrEditor->addSection(QStringLiteral("Edit"));
    const int view = rxsbrEditor->addSection(QStringLiteral("View"));
    const int tools = rxsbrEditor->addSection(QStringLiteral("Tools"));
    const int help = rxsbrEditor->addSection(QStringLiteral("Help"));
    // The item is registered under the action's object name; hint is empty unless a caller
    // supplies one.
    auto add = [this](int section, QAction *a, const QString &hint = QString()) {
        rxsbrEditor->addItem(section, a->objectName(), a, hint);
    };
    add(file, FileNew1);
    add(file, FileOpen1);
    add(file, FileSave1);
    add(file, FileSaveAs1);
    add(file, actFilePrint, QStringLiteral("Print|"));
    add(file, actCancelPrint);
    add(file, FileExit1);
    add(edit, actEditUndo, QStringLiteral("Undo|"));
    for (QAction *a : {actEditRedo, EditCut1, EditCopy1, EditPaste1, actEditDelete, actEditSelectAll, actInsert,
                       actToolsInsertDateTime})
        add(edit, a);
    add(edit, actEditFind, QStringLiteral("Find|"));
    add(edit, actEditFindNext);
    add(edit, actEditGoToLine);
    for (QAction *a : {actViewToolbar, actViewStatusBar, actViewGutter, actViewFlatButtons, actViewCustomizeToolbar,
                       actViewDisplayOptions, actEditTabStops, actAutoIndent})
        add(view, a);
    add(tools, actToolsCalculator);
    add(tools, actToolsASCIIChart);
    add(help, HelpAbout1);
    // The buttons the bar starts with, by object name. The other items added above are not in this
    // list.
    QStringList layout;
    for (QAction *a : {FileNew1, FileOpen1, FileSave1, actFilePrint, actEditUndo, actEditRedo, EditCut1, EditCopy1,
                       EditPaste1, actEditDelete, actEditSelectAll, actToolsInsertDateTime, actEditFind,
                       actEditFindNext, actToolsCalculator, actToolsASCIIChart})
        layout.append(a->objectName());
    rxsbrEditor->setButtonLayout(layout);
    rxsbrEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rxsbrEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmmoToolbar->exec(rxsbrEditor->mapToGlobal(pos)); });
}

void TfrmEditor::createStatusBar()
{
    // Panels 0 to 4 hold offset, line, column, typing mode and the modified mark, written by
    // ShowCaretPosition and ShowInsertMode.
    sbrEditor = statusBar();
    sbrEditor->setObjectName(QStringLiteral("sbrEditor"));
    sbrEditor->setSizeGripEnabled(true);
    // The design widths, widened where the largest text a panel is expected
    // to show (a file of up to 100 MB and a million lines) would not fit in
    // the font. The window's design width leaves room for little more.
    const int widths[5] = {100, 90, 90, 90, 70};
    const QString largest[5] = {QStringLiteral("Offset: 99,999,999"), QStringLiteral("Line: 999,999"),
                                QStringLiteral("Column: 99,999"), QStringLiteral("Overwrite"),
                                QStringLiteral("Modified ")};
    for (int i = 0; i < 5; ++i) {
        panels[i] = new QLabel(sbrEditor);
        panels[i]->setFrameShape(QFrame::Panel);
        panels[i]->setFrameShadow(QFrame::Sunken);
        panels[i]->setContentsMargins(2, 0, 2, 0);
        const QMargins m = panels[i]->contentsMargins();
        const int frame = 2 * panels[i]->frameWidth();
        // Width needed for the widest expected text. For example, a text advance of 110 with
        // margins of 2 and 2 and a frame of 2 gives 116, plus 2 is 118, which beats the design
        // 100.
        const int fit = panels[i]->fontMetrics().horizontalAdvance(largest[i]) + m.left() + m.right() + frame + 2;
        // The larger of the design width and the fitted width, fixed so panels do not jump as
        // numbers grow.
        panels[i]->setFixedWidth(std::max(widths[i], fit));
        sbrEditor->addWidget(panels[i]);
    }
    pnlEncoding = new QLabel(sbrEditor);
    pnlEncoding->setObjectName(QStringLiteral("pnlEncoding"));
    pnlEncoding->setFrameShape(QFrame::Panel);
    pnlEncoding->setFrameShadow(QFrame::Sunken);
    pnlEncoding->setContentsMargins(2, 0, 2, 0);
    // It takes the rest of the bar; a narrow window may cut its name short.
    pnlEncoding->setMinimumWidth(pnlEncoding->fontMetrics().horizontalAdvance(QStringLiteral("UTF-8")) + 4 +
                                 2 * pnlEncoding->frameWidth() + 2);
    // Ignoring the size hint lets the label grow or shrink with the bar, down to the minimum width
    // set above.
    pnlEncoding->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pnlEncoding->setToolTip(QStringLiteral("The encoding of the file (File > Reopen with Encoding)"));
    sbrEditor->addWidget(pnlEncoding, 1);
}

void TfrmEditor::registerUpdates()
{
    // Rules are run by ActionList1 when idle and before any menu opens. These actions are simply
    // kept enabled.
    auto always = [](QAction *a) { a->setEnabled(true); };
    for (QAction *a : {FileNew1, FileOpen1, FileSave1, FileSaveAs1, actFilePrint, FileExit1, actEditSelectAll,
                       actToolsInsertDateTime, actEditFind, actEditGoToLine, actViewDisplayOptions, actEditTabStops,
                       actToolsCalculator, actToolsASCIIChart, HelpAbout1})
        ActionList1->add(a, always);
    ActionList1->add(actEditUndo, [this](QAction *a) { a->setEnabled(pmmoEditor->canUndo()); });
    ActionList1->add(actEditRedo, [this](QAction *a) { a->setEnabled(pmmoEditor->canRedo()); });
    // Cut, Copy and Delete need a selection of at least one character.
    auto selection = [this](QAction *a) { a->setEnabled(pmmoEditor->selLength() != 0); };
    ActionList1->add(EditCut1, selection);
    ActionList1->add(EditCopy1, selection);
    ActionList1->add(actEditDelete, selection);
    // Asking the clipboard on every idle pass would cost a round trip to its
    // owner after each key press; its contents are read when they change.
    auto readClipboard = [this] {
        const QMimeData *m = QGuiApplication::clipboard()->mimeData();
        m_clipboardHasText = m && m->hasText();
    };
    readClipboard();
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, readClipboard);
    ActionList1->add(EditPaste1, [this](QAction *a) { a->setEnabled(m_clipboardHasText); });
    // Checked in insert mode, unchecked in overwrite mode.
    ActionList1->add(actInsert, [this](QAction *a) { a->setChecked(!pmmoEditor->Overwrite()); });
    ActionList1->add(actEditFindNext, [this](QAction *a) { a->setEnabled(m_searched); });
    ActionList1->add(actViewToolbar, [this](QAction *a) { a->setChecked(!rxsbrEditor->isHidden()); });
    ActionList1->add(actViewStatusBar, [this](QAction *a) { a->setChecked(!sbrEditor->isHidden()); });
    ActionList1->add(actViewGutter, [this](QAction *a) { a->setChecked(!pgutEditor->isHidden()); });
    ActionList1->add(actViewFlatButtons, [this](QAction *a) { a->setChecked(rxsbrEditor->flatButtons()); });
    // Customizing is offered only while the toolbar is shown.
    ActionList1->add(actViewCustomizeToolbar, [this](QAction *a) { a->setEnabled(!rxsbrEditor->isHidden()); });
    ActionList1->add(actAutoIndent, [this](QAction *a) { a->setChecked(pmmoEditor->Options() & pmoAutoIndent); });
    // Both actions are enabled only for a named file. The UTF-8 item is checked when the encoding
    // is UTF-8; the other item compares false with that test, so it is checked for any other
    // encoding.
    auto reopen = [this](QAction *a) {
        a->setEnabled(!CurrentFileName.isEmpty());
        a->setChecked((a == actReopenUtf8) == (pmmoEditor->Encoding() == TextEncoding::Utf8));
    };
    ActionList1->add(actReopenUtf8, reopen);
    ActionList1->add(actReopenAnsi, reopen);
}

void TfrmEditor::registerStoredProperties()
{
    FormStorage *s = rxfrmstMainForm;
    // Each property is a key, a getter that writes text, and a setter. Setters ignore or default
    // any text they cannot parse. Visibility defaults to shown.
    s->addProperty(QStringLiteral("sbrEditor.Visible"), [this] { return boolText(!sbrEditor->isHidden()); },
                   [this](const QString &v) { sbrEditor->setVisible(textBool(v, true)); });
    s->addProperty(QStringLiteral("rxsbrEditor.Visible"), [this] { return boolText(!rxsbrEditor->isHidden()); },
                   [this](const QString &v) { rxsbrEditor->setVisible(textBool(v, true)); });
    // An unreadable entry gives insert mode.
    s->addProperty(QStringLiteral("pmmoEditor.Overwrite"), [this] { return boolText(pmmoEditor->Overwrite()); },
                   [this](const QString &v) { pmmoEditor->setOverwrite(textBool(v, false)); });
    s->addProperty(QStringLiteral("pmmoEditor.Font"), [this] { return fontToText(pmmoEditor->Font()); },
                   [this](const QString &v) {
                       QFont f = pmmoEditor->Font();
                       // A font text that does not parse keeps the current font.
                       if (fontFromText(v, f))
                           pmmoEditor->setFont(f);
                   });
    registerHighlighterProperties();
    s->addProperty(QStringLiteral("rxsbrEditor.Options"),
                   [this] {
                       // sbAllowDrag is always written, but reading looks only for sbFlatBtns.
                       QStringList o{QStringLiteral("sbAllowDrag")};
                       if (rxsbrEditor->flatButtons())
                           o << QStringLiteral("sbFlatBtns");
                       return setToText(o);
                   },
                   [this](const QString &v) { rxsbrEditor->setFlatButtons(setFromText(v).contains(QStringLiteral("sbFlatBtns"))); });
    s->addProperty(QStringLiteral("pgutEditor.Visible"), [this] { return boolText(!pgutEditor->isHidden()); },
                   [this](const QString &v) { pgutEditor->setVisible(textBool(v, true)); });
    s->addProperty(QStringLiteral("pmmoEditor.TabStops"), [this] { return QString::number(pmmoEditor->TabStops()); },
                   [this](const QString &v) {
                       bool ok = false;
                       const int n = v.toInt(&ok);
                       // Only whole numbers from 1 to 64 are taken; anything else keeps the
                       // current tab stops.
                       if (ok && n >= 1 && n <= 64)
                           pmmoEditor->setTabStops(n);
                   });
    s->addProperty(QStringLiteral("pmmoEditor.Options"), [this] { return setToText(memoOptionNames(pmmoEditor->Options())); },
                   [this](const QString &v) { pmmoEditor->setOptions(memoOptionsFromNames(setFromText(v))); });
    // Recent files and toolbar layout are stored as whole blocks under these subsections. They are
    // read back from the same names, so changing a name loses what earlier runs stored.
    const std::string mruSection = std::string(kSettingsSection) + "\\TfrmEditor.rxmruRepon";
    s->addStoredData([this, mruSection](toolbox::IniFile &ini) { rxmruRepon->save(ini, mruSection); },
                     [this, mruSection](const toolbox::IniFile &ini) { rxmruRepon->load(ini, mruSection); });
    const std::string barSection = std::string(kSettingsSection) + "\\TfrmEditorrxsbrEditor";
    s->addStoredData([this, barSection](toolbox::IniFile &ini) { rxsbrEditor->saveLayout(ini, barSection); },
                     [this, barSection](const toolbox::IniFile &ini) { rxsbrEditor->loadLayout(ini, barSection); });
}

void TfrmEditor::registerHighlighterProperties()
{
    // The accessors hold the highlighter itself, never a window reached through
    // another closure: GCC 12's vptr sanitizer loses `this` when a lambda made
    // inside a lambda calls a member-function pointer through it. The form
    // storage is deleted before the highlighter (~TfrmEditor), so they never
    // outlive it.
    using Getter = THighlightInfo &(TOOPHighlighter::*)();
    // Each entry pairs a stored key with the highlighter's accessor for that format. A null
    // accessor marks a key that is written but never applied.
    const std::pair<const char *, Getter> classes[] = {
        {"ASMHighlight", &TOOPHighlighter::ASMHighlight}, {"Directives", &TOOPHighlighter::Directives},
        {"KeywordsASM", &TOOPHighlighter::KeywordsASM},   {"Strings", &TOOPHighlighter::Strings},
        {"Numbers", &TOOPHighlighter::Numbers},           {"CommentBrace", &TOOPHighlighter::CommentBrace},
        {"Keywords", nullptr},                            {"KeywordsOOP", &TOOPHighlighter::KeywordsOOP},
    };
    TOOPHighlighter *const h = oophltEditor;
    for (const auto &[name, getter] : classes) {
        const QString key = QStringLiteral("oophltEditor.") + QLatin1String(name);
        // The structured-binding name cannot be captured by the lambdas below before C++20, so it
        // is copied into a plain local first.
        const Getter get = getter;
        if (!get) {
            // The keyword formats are written for the reader's benefit; reading
            // them back has no effect, as setting Keywords has none: they
            // follow the classes.
            rxfrmstMainForm->addProperty(
                key, [h] { return QString::fromStdString(h->Keywords().FormatsToText()); }, [](const QString &) {});
            continue;
        }
        rxfrmstMainForm->addProperty(
            key, [h, get] { return highlightInfoToText((h->*get)()); },
            [h, get](const QString &v) {
                THighlightInfo info;
                // Text that does not parse leaves the format as it was.
                if (highlightInfoFromText(v, info))
                    (h->*get)().Assign(info);
            });
    }
}

void TfrmEditor::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring happens only on the first show; later shows do not reread the settings.
    if (m_restored)
        return;
    m_restored = true;
    FormStorage *s = rxfrmstMainForm;
    try {
        // A failed restore is reported, and the window keeps the settings it was built with.
        s->restore();
    } catch (const std::exception &e) {
        showException(e);
    }
    // The stored typing mode may differ from the design one.
    ShowInsertMode();
    ShowCaretPosition();
    // Recomputes action states to match whatever the restore changed.
    ActionList1->schedule();
}

void TfrmEditor::closeEvent(QCloseEvent *event)
{
    try {
        // A closeQuery error is reported but does not stop the close.
        rxfrmstMainForm->closeQuery();
    } catch (const std::exception &e) {
        showException(e);
    }
    bool close = false;
    // runCommand catches errors from saving; close then stays false, so a failed save keeps the
    // window open.
    runCommand([&] { close = FormClose(); });
    if (close) {
        event->accept();
    } else {
        // Tells the storage the close did not happen.
        rxfrmstMainForm->closeRefused();
        event->ignore();
    }
}

bool TfrmEditor::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // Every status tip goes through rxappevEditorHint. Returning true keeps QMainWindow from
        // showing the tip itself.
        rxappevEditorHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// ---------------------------------------------------------------- helpers

void TfrmEditor::setCaption(const QString &caption)
{
    setWindowTitle(caption);
    // m_applicationTitle is the caption used for message boxes and error boxes.
    m_applicationTitle = caption;
}

void TfrmEditor::showException(const std::exception &e)
{
    // Shows the exception's text in an error box with only an OK button.
    MessageRequest r;
    r.caption = m_applicationTitle;
    r.text = QString::fromStdString(e.what());
    r.type = MsgDlgType::Error;
    r.buttons = mbOK;
    m_dialogs->messageBox(this, r);
}

// Runs one command and turns a std::exception into an error box. The update of action states is
// scheduled in both cases. Other exception types are not caught here.
void TfrmEditor::runCommand(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        showException(e);
    }
    ActionList1->schedule();
}

ModalResult TfrmEditor::prompt(Prompt which, const QStringList &values)
{
    // Returns the button the user pressed, as a ModalResult.
    return msgsMain->execute(this, int(which), values);
}

void TfrmEditor::setSimpleStatusText(const QString &text)
{
    // Empty text removes the temporary message instead of showing a blank one.
    if (text.isEmpty())
        sbrEditor->clearMessage();
    else
        sbrEditor->showMessage(text);
}

// ---------------------------------------------------------------- document lifecycle

ModalResult TfrmEditor::AskToSave(const QString &verb)
{
    // PromptVerb keeps the verb of the last question.
    PromptVerb = verb;
    // A named file gets the message with its name; an untitled one gets the message without it.
    if (!CurrentFileName.isEmpty())
        return prompt(ModifiedNamedPrompt, {CurrentFileName, PromptVerb});
    return prompt(ModifiedUntitledPrompt, {PromptVerb});
}

bool TfrmEditor::SaveDocument()
{
    // Untitled documents go through the Save As dialog.
    if (!CurrentFileName.isEmpty())
        return WriteDocument(CurrentFileName);
    return SaveDocumentAs();
}

bool TfrmEditor::SaveDocumentAs()
{
    // The dialog starts with the current name, empty for an untitled file.
    SaveDialog.fileName = CurrentFileName;
    // A cancelled dialog returns false, so callers stop the command they were running.
    if (!m_dialogs->saveFile(this, SaveDialog))
        return false;
    const QString chosen = SaveDialog.fileName;
    if (QFileInfo::exists(chosen)) {
        OverwriteFileName = chosen;
        // Anything but Yes, Cancel included, stops the save without writing.
        if (prompt(OverwritePrompt, {OverwriteFileName}) != mrYes)
            return false;
    }
    return WriteDocument(chosen);
}

bool TfrmEditor::WriteDocument(const QString &fileName)
{
    // Written to a temporary file and renamed over the old one: a failed write
    // leaves the old file as it was.
    try {
        // saveToBytes gives the memo's text in its encoding.
        toolbox::writeFileAtomically(localPath(fileName), pmmoEditor->saveToBytes());
    } catch (const std::system_error &) {
        // A file error becomes EFCreateError, which runCommand shows; the document stays modified
        // and keeps its old name.
        throw EFCreateError(("Cannot create file " + fileName).toStdString());
    }
    // Reached only after a successful write. Saving does not add the file to the recent list; only
    // ReadDocument does.
    pmmoEditor->setModified(false);
    CurrentFileName = fileName;
    setCaption(QStringLiteral("Tessaro - ") + fileName);
    ShowCaretPosition();
    return true;
}

bool TfrmEditor::ReadDocument(const QString &fileName, std::optional<TextEncoding> encoding)
{
    std::string bytes;
    try {
        // Everything is read before the memo is touched, so a read failure leaves the current
        // document as it was.
        bytes = toolbox::readFileBytes(localPath(fileName));
    } catch (const std::system_error &) {
        throw EFOpenError(("Cannot open file " + fileName).toStdString());
    }
    // Without a forced encoding, loadFromBytes decides the encoding on its own.
    if (encoding)
        pmmoEditor->loadFromBytes(bytes, *encoding);
    else
        pmmoEditor->loadFromBytes(bytes);
    pmmoEditor->setModified(false);
    CurrentFileName = fileName;
    // Each successful open adds the name to the recent-files list.
    rxmruRepon->add(fileName);
    setCaption(QStringLiteral("Tessaro - ") + fileName);
    // ShowInsertMode also refreshes the encoding panel, which may have changed with the load.
    ShowInsertMode();
    ShowCaretPosition();
    return true;
}

bool TfrmEditor::OpenDocument(const QString &fileName)
{
    if (!pmmoEditor->modified())
        return ReadDocument(fileName);
    switch (AskToSave(QStringLiteral("loading ") + fileName)) {
    case mrYes:
        // The file is read only when the save succeeded; a cancelled or failed save keeps the
        // current document.
        return SaveDocument() && ReadDocument(fileName);
    case mrNo:
        return ReadDocument(fileName);
    default:
        return false;
    }
}

bool TfrmEditor::ReopenWithEncoding(TextEncoding encoding)
{
    // Nothing to reread for an untitled document; the update rule disables both actions in that
    // case too.
    if (CurrentFileName.isEmpty())
        return false;
    // The name is copied before any saving, and the reread uses this copy.
    const QString name = CurrentFileName;
    if (pmmoEditor->modified()) {
        switch (AskToSave(QStringLiteral("reopening ") + name)) {
        case mrYes:
            if (!SaveDocument())
                return false;
            break;
        case mrNo:
            break;
        default:
            return false;
        }
    }
    // Reads the file again, forcing the chosen encoding.
    return ReadDocument(name, encoding);
}

void TfrmEditor::ShowEncoding()
{
    // Shows the name encodingName gives for the memo's current encoding.
    pnlEncoding->setText(QString::fromLatin1(encodingName(pmmoEditor->Encoding())));
}

void TfrmEditor::ResetDocument()
{
    // Leaves the text as it is; FileNew1Execute clears it before calling this.
    pmmoEditor->setModified(false);
    CurrentFileName.clear();
    ShowInsertMode();
    ShowCaretPosition();
}

void TfrmEditor::ShowInsertMode()
{
    // Panel 3 shows the typing mode; the encoding panel is refreshed with it.
    panels[3]->setText(pmmoEditor->Overwrite() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
    ShowEncoding();
}

void TfrmEditor::ShowCaretPosition()
{
    // The offset is zero-based as the memo gives it, while line and column are shown from 1.
    panels[0]->setText(QStringLiteral("Offset: ") + GroupThousands(QString::number(pmmoEditor->caretOffset())));
    panels[1]->setText(QStringLiteral("Line: ") + GroupThousands(QString::number(pmmoEditor->caretLine() + 1)));
    panels[2]->setText(QStringLiteral("Column: ") + GroupThousands(QString::number(pmmoEditor->caretColumn() + 1)));
    // The blank keeps the panel from looking empty when nothing is modified.
    panels[4]->setText(pmmoEditor->modified() ? QStringLiteral("Modified ") : QStringLiteral(" "));
    // Under word wrap the panels count display lines; the hint gives the file's.
    const toolbox::TextPos c = pmmoEditor->caretPos();
    // Converts the caret's offset within its paragraph into a column, counted under the document's
    // encoding.
    const int64_t column = charCount(pmmoEditor->memoText().paragraphText(c.par), 0, size_t(c.off), pmmoEditor->Encoding());
    const QString filePos = QStringLiteral("File line ") + GroupThousands(QString::number(c.par + 1)) +
                            QStringLiteral(", column ") + GroupThousands(QString::number(column + 1));
    // Both panels get the same tooltip, which gives the position in the file's own lines.
    panels[1]->setToolTip(filePos);
    panels[2]->setToolTip(filePos);
}

void TfrmEditor::FileNew1Execute()
{
    if (pmmoEditor->modified()) {
        // Yes saves first and stops if saving fails. Any answer other than Yes or No cancels.
        const ModalResult r = AskToSave(QStringLiteral("Clearing"));
        if (r == mrYes) {
            if (!SaveDocument())
                return;
        } else if (r != mrNo) {
            return;
        }
    }
    // The clear is made inside a begin/end update pair.
    pmmoEditor->Lines().beginUpdate();
    pmmoEditor->Lines().clear();
    pmmoEditor->Lines().endUpdate();
    setCaption(QStringLiteral("Tessaro"));
    // Repaints the viewport once the lines are gone.
    pmmoEditor->viewport()->update();
    ResetDocument();
}

void TfrmEditor::FileOpen1Execute()
{
    if (m_dialogs->openFile(this, OpenDialog)) {
        // The dialog starts in the folder of the last file next time.
        OpenDialog.initialDir = QFileInfo(OpenDialog.fileName).absolutePath();
        // The result is not needed; a refused or failed open leaves things as they were.
        OpenDocument(OpenDialog.fileName);
    }
}

void TfrmEditor::FileSave1Execute() { SaveDocument(); }
void TfrmEditor::FileSaveAs1Execute() { SaveDocumentAs(); }
void TfrmEditor::FileExit1Execute() { close(); }
void TfrmEditor::rxmruReponClick(const QString &fileName) { OpenDocument(fileName); }
void TfrmEditor::pmmoEditorSelMove()
{
    ShowCaretPosition();
    // Lets other windows follow the caret.
    Q_EMIT caretMoved();
}

void TfrmEditor::rxappevEditorHint(const QString &hint)
{
    // Only the long part of the hint goes to the status bar.
    setSimpleStatusText(longHint(hint));
}

bool TfrmEditor::FormClose()
{
    // An unmodified document closes without asking.
    if (!pmmoEditor->modified())
        return true;
    switch (AskToSave(QStringLiteral("exiting"))) {
    case mrYes:
        // The window closes only when the save succeeded.
        return SaveDocument();
    case mrNo:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- editing commands

void TfrmEditor::actEditUndoExecute() { pmmoEditor->undo(); }
void TfrmEditor::actEditRedoExecute() { pmmoEditor->redo(); }
void TfrmEditor::EditCut1Execute() { pmmoEditor->cutToClipboard(); }
void TfrmEditor::EditCopy1Execute() { pmmoEditor->copyToClipboard(); }
void TfrmEditor::EditPaste1Execute() { pmmoEditor->pasteFromClipboard(); }
void TfrmEditor::actEditDeleteExecute() { pmmoEditor->clearSelection(); }
void TfrmEditor::actEditSelectAllExecute() { pmmoEditor->selectAll(); }

void TfrmEditor::actInsertExecute()
{
    // The toggle is followed by an immediate panel refresh.
    pmmoEditor->setOverwrite(!pmmoEditor->Overwrite());
    ShowInsertMode();
}

void TfrmEditor::InsertAtCaret(const QString &text)
{
    std::string bytes;
    // Text the encoding cannot represent is not inserted at all.
    if (!pmmoEditor->encodeText(text, bytes))
        return;
    TPlusMemoLines &lines = pmmoEditor->Lines();
    lines.beginUpdate();
    try {
        // The caret's line is a display line, so under word wrap this is one piece of a paragraph.
        const int index = pmmoEditor->caretLine();
        std::string line = lines.get(index);
        // The caret's column counts characters; the line is bytes.
        const TPlusMemo::DisplayLine dl = pmmoEditor->displayLine(index);
        // Byte position of the caret within that display line: a line starting at byte 80 with the
        // caret at 85 gives 5.
        const size_t at = size_t(pmmoEditor->caretPos().off - dl.from);
        // A caret at or past the line's end appends the bytes with no padding.
        if (at >= line.size())
            line += bytes; // past the end (in free space too): appended without padding
        else
            line.insert(at, bytes);
        lines.put(index, line);
    } catch (...) {
        lines.endUpdate();
        throw;
    }
    lines.endUpdate();
}

void TfrmEditor::actToolsInsertDateTimeExecute()
{
    // The time comes from the injected clock, which is the system clock unless the services supply
    // another.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->now().time_since_epoch()).count();
    // Local time from milliseconds since the epoch, formatted with the locale's separators.
    InsertAtCaret(dateTimeText(QDateTime::fromMSecsSinceEpoch(ms), m_locale));
}

void TfrmEditor::actToolsCalculatorExecute()
{
    CalculatorRequest r;
    // The calculator starts from the last accepted value.
    r.value = m_calculatorValue;
    if (!m_dialogs->calculate(this, r))
        return;
    m_calculatorValue = r.value;
    // A blank follows the number so typing can continue after it.
    InsertAtCaret(floatToText(r.value, m_locale.decimalSeparator) + QLatin1Char(' '));
}

void TfrmEditor::actToolsASCIIChartExecute()
{
    QString text;
    {
        // The dialog is scoped so it is gone before the text is inserted.
        TfrmASCIIChart dialog(this);
        dialog.exec();
        text = dialog.textToInsert();
    }
    // A chart closed without a choice inserts nothing.
    if (!text.isEmpty())
        InsertAtCaret(text);
}

void TfrmEditor::actEditFindExecute()
{
    // The dialog is prefilled with the selection if there is one, else the word at the caret.
    const QString preset =
        pmmoEditor->toQString(pmmoEditor->selLength() != 0 ? pmmoEditor->selText() : pmmoEditor->wordAtCaret());
    dlgfndEditorSearch->setFindText(preset);
    dlgfndEditorSearch->execute();
}

void TfrmEditor::dlgfndEditorSearchFind()
{
    // The wait cursor is removed on both paths below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const FindOptions o = dlgfndEditorSearch->options();
        MemoFindOptions options;
        // The dialog's "down" choice decides whether the search goes forward.
        options.forward = o.down;
        options.matchCase = o.matchCase;
        options.wholeWord = o.wholeWord;
        // Text the encoding cannot hold is not in the document.
        std::string what;
        // Scrolling happens only for a match; a search text the encoding cannot hold is not
        // searched for at all.
        if (pmmoEditor->fromQString(o.text, what) && pmmoEditor->findText(what, options))
            pmmoEditor->scrollInView();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Focus returns to the editor so typing continues where the match is.
    activateWindow();
    pmmoEditor->setFocus();
    // Set even when nothing was found, so Find Next stays available.
    m_searched = true;
    actEditFindNext->setEnabled(true);
    dlgfndEditorSearch->hide();
}

void TfrmEditor::actEditFindNextExecute()
{
    // Find Next repeats the search with the dialog's current text and options.
    if (m_searched)
        dlgfndEditorSearchFind();
}

void TfrmEditor::actEditGoToLineExecute()
{
    // Counts paragraphs, the file's own lines, not display lines.
    const int count = pmmoEditor->memoText().paragraphCount();
    QString value = QString::number(pmmoEditor->caretPos().par + 1);
    if (!m_dialogs->inputQuery(this, QStringLiteral("Go to Line"),
                               QStringLiteral("Line number (1-") + QString::number(count) + QStringLiteral("):"), value))
        return;
    bool ok = false;
    const qlonglong line = value.trimmed().toLongLong(&ok);
    // Text that is not a whole number, or a number below 1, is refused with an error box.
    if (!ok || line < 1) {
        m_dialogs->message(this, QStringLiteral("'") + value + QStringLiteral("' is not a valid line number."),
                           MsgDlgType::Error, mbOK, m_applicationTitle);
        return;
    }
    // Numbers beyond the end go to the last line: with 50 lines, 80 gives paragraph index 49.
    const int par = int(std::min<qlonglong>(line, count)) - 1;
    // The caret goes to the start of that paragraph.
    pmmoEditor->setCaretOffset(pmmoEditor->memoText().paragraphStart(par));
    pmmoEditor->scrollInView();
    pmmoEditor->setFocus();
}

void TfrmEditor::actEditTabStopsExecute()
{
    TfrmTabStops dialog(this);
    dialog.rxsbnTabSpaces->setValue(pmmoEditor->TabStops());
    // Only an accepted dialog changes the tab stops.
    if (dialog.exec() == QDialog::Accepted)
        pmmoEditor->setTabStops(dialog.rxsbnTabSpaces->value());
}

// The XOR flips the auto indent bit and leaves the other options as they are.
void TfrmEditor::actAutoIndentExecute() { pmmoEditor->setOptions(pmmoEditor->Options() ^ pmoAutoIndent); }

// Each view toggle shows a hidden bar or hides a shown one.
void TfrmEditor::actViewToolbarExecute() { rxsbrEditor->setVisible(rxsbrEditor->isHidden()); }
void TfrmEditor::actViewStatusBarExecute() { sbrEditor->setVisible(sbrEditor->isHidden()); }
void TfrmEditor::actViewGutterExecute() { pgutEditor->setVisible(pgutEditor->isHidden()); }
void TfrmEditor::actViewFlatButtonsExecute() { rxsbrEditor->setFlatButtons(!rxsbrEditor->flatButtons()); }
void TfrmEditor::actViewCustomizeToolbarExecute() { rxsbrEditor->customize(); }

} // namespace tessaro
