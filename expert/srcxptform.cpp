/*
 * Provides the search window and the result tree behind it. The form builds its controls in code.
 * It loads its history, options and size from a settings file named for the IDE version when
 * created, and writes them back when destroyed. A search copies the controls into a TSearchInfo
 * and runs on a TSearchThread, with the form as the result view. The engine's calls into the view
 * run in the window's thread: they append nodes to TResultModel, and Flush exposes them to the
 * tree in batches. From the tree, a double click, Space or the popup menu opens the IDE's editor
 * at the matched line through the tool services.
 */
#include "srcxptform.h"

#include "about.h"
#include "helphint.h"
#include "propfrm.h"
#include "trovix/searchthread.h"
#include "trovixglyphs.h"

#include "toolbox/ansi.h"
#include "toolbox/ide/toolsapi.h"
#include "toolbox/paths.h"
#include "toolbox/textcodec.h"
#include "toolbox/ui/dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace trovix {

// One settings file per IDE version, so the two builds keep separate histories and options.
std::string SettingsFileName(int ideVersion)
{
    return ideVersion == 2 ? "trovix2.ini" : "trovix3.ini";
}

namespace {

// The pixel gap that FormResize keeps between the group boxes, the buttons, the combo boxes and
// the window edges.
constexpr int kMargin = 5;


// Strings from settings, controls and the engine are held as UTF-8 bytes. fromBytes and toBytes
// convert at that boundary.
QString fromBytes(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toBytes(const QString &s)
{
    return s.toUtf8().toStdString();
}

// A line of a file is bytes: shown as UTF-8 when it is that, else as Windows-1252.
QString lineText(const std::string &s)
{
    // When the bytes are not UTF-8, each byte becomes one character through the Windows-1252
    // table, so the result is exactly as long as the input.
    if (toolbox::detectEncoding(s).encoding == toolbox::TextEncoding::Utf8)
        return fromBytes(s);
    QString out;
    out.reserve(qsizetype(s.size()));
    for (char c : s)
        out.append(QChar(char16_t(toolbox::cp1252ToUnicode(uint8_t(c)))));
    return out;
}

// A top-level window of the IDE's code editor class, visible.
QWidget *findEditWindow()
{
    // Walks each visible top-level widget's class chain, so subclasses also count. Namespace
    // prefixes are stripped, so "x::TEditWindow" matches too.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isHidden())
            continue;
        for (const QMetaObject *m = w->metaObject(); m; m = m->superClass()) {
            QLatin1StringView name(m->className());
            const qsizetype colon = name.lastIndexOf(QLatin1StringView("::"));
            if (colon >= 0)
                name = name.sliced(colon + 2);
            if (name == QLatin1StringView("TEditWindow"))
                return w;
        }
    }
    return nullptr;
}

} // namespace

// The results: a row per file with its lines below it. Nodes arrive through
// Append*; the view sees them at the next Flush, in one insertion per batch.
class TResultModel : public QAbstractItemModel {
public:
    // Text holds the matched line as raw bytes and is decoded only when painted. Number is the
    // line the editor is moved to.
    struct Line {
        std::string Text;
        int32_t Number;
    };
    struct File {
        QString Text;         // the upper-cased name the engine gives
        std::string FileName; // the name as listed: a path
        std::vector<Line> Lines;
        // How many of Lines the view has been told about. rowCount reports this value, so lines
        // appended since the last Flush stay out of sight.
        int ShownLines = 0;
    };

    explicit TResultModel(QObject *parent) : QAbstractItemModel(parent) {}

    void Clear()
    {
        beginResetModel();
        Files.clear();
        Shown = 0;
        endResetModel();
    }
    // Drops the views' persistent indexes (expanded nodes) all at once: one at
    // a time each costs a walk of the model's index hash.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // When the engine gives no file name, its Text is used. The returned row is the handle that
    // AppendLine, SelectNode and ExpandNode take.
    int AppendFile(const TSearchResult &entry)
    {
        Files.push_back(File{fromBytes(entry.Text), entry.FileName.empty() ? entry.Text : entry.FileName, {}, 0});
        return int(Files.size()) - 1;
    }
    // An index outside the file list is ignored.
    void AppendLine(int file, const TSearchResult &entry)
    {
        if (file >= 0 && size_t(file) < Files.size())
            Files[size_t(file)].Lines.push_back(Line{entry.Text, entry.Number});
    }
    // Existing files get one insertion each for their new lines, then all new files arrive in one
    // insertion that already includes their lines. Example: Shown 2, four files, and file 1
    // showing 3 of 5 lines. Rows 3..4 are inserted under file 1, then root rows 2..3.
    void Flush()
    {
        for (int r = 0; r < Shown; ++r) {
            File &f = Files[size_t(r)];
            if (f.ShownLines < int(f.Lines.size())) {
                beginInsertRows(index(r, 0), f.ShownLines, int(f.Lines.size()) - 1);
                f.ShownLines = int(f.Lines.size());
                endInsertRows();
            }
        }
        if (Shown < int(Files.size())) {
            beginInsertRows(QModelIndex(), Shown, int(Files.size()) - 1);
            for (size_t r = size_t(Shown); r < Files.size(); ++r)
                Files[r].ShownLines = int(Files[r].Lines.size());
            Shown = int(Files.size());
            endInsertRows();
        }
    }

    // A file node's id is a tag and a scrambled copy of its row; a line
    // node's id is its file's row + 1. The view keeps expanded nodes as
    // persistent indexes in a hash of (row << 4) + id: without the scrambling
    // thousands of file nodes share a few buckets.
    static constexpr quintptr kFileTag = quintptr(1) << (sizeof(quintptr) * 8 - 1);
    // Only the tag bit is ever read back. File rows come from QModelIndex::row(), so the other
    // bits only spread the hash keys.
    static quintptr FileId(int row)
    {
        uint64_t z = uint64_t(row) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return kFileTag | (quintptr(z ^ (z >> 31)) & ~kFileTag);
    }
    bool IsFile(const QModelIndex &i) const { return i.isValid() && (i.internalId() & kFileTag); }
    const File &FileAt(const QModelIndex &i) const
    {
        // A line node's id minus one is its file's row. For example, a line under file 4 has id 5.
        return Files[size_t(IsFile(i) ? i.row() : int(i.internalId()) - 1)];
    }
    int32_t Number(const QModelIndex &i) const
    {
        // File nodes report line number 0.
        return IsFile(i) ? 0 : Files[i.internalId() - 1].Lines[size_t(i.row())].Number;
    }
    // The form sets this to TVGetImageIndex, which returns an index into Images (0, 1 or 2).
    std::function<int(const QModelIndex &)> ImageIndex;
    QIcon Images[3];

    // Rows beyond Shown, or beyond a file's ShownLines, are invalid, so unflushed data cannot be
    // reached. Only file nodes have children.
    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        if (column != 0 || row < 0)
            return {};
        if (!parent.isValid())
            return row < Shown ? createIndex(row, 0, FileId(row)) : QModelIndex();
        if (!IsFile(parent) || row >= Files[size_t(parent.row())].ShownLines)
            return {};
        return createIndex(row, 0, quintptr(parent.row()) + 1);
    }
    // Rebuilds the file's index with the same id that index() gives it, so the two compare equal.
    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || IsFile(child))
            return {};
        const int row = int(child.internalId()) - 1;
        return createIndex(row, 0, FileId(row));
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return Shown;
        return IsFile(parent) ? Files[size_t(parent.row())].ShownLines : 0;
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
    // Line nodes say they never have children: otherwise expanding everything
    // stores each line as an expanded persistent index too, and their hash keys
    // ((row << 4) + file row) pile into a few buckets.
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        if (!i.isValid())
            return Qt::NoItemFlags;
        return IsFile(i) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                         : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    // Files display the engine's name and lines display their decoded text. UserRole gives the
    // line number.
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (!i.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return IsFile(i) ? Files[size_t(i.row())].Text : lineText(FileAt(i).Lines[size_t(i.row())].Text);
        if (role == Qt::DecorationRole && ImageIndex)
            return Images[ImageIndex(i)];
        if (role == Qt::UserRole)
            return Number(i);
        return {};
    }

private:
    std::vector<File> Files;
    // The number of files the view knows about. Files past this index exist only in the model.
    int Shown = 0;
};

void TResultTree::keyPressEvent(QKeyEvent *event)
{
    // Space without Ctrl or Alt goes to TVKeyPress, which either toggles the node or opens the
    // editor.
    if (event->key() == Qt::Key_Space && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        Q_EMIT spacePressed();
        return;
    }
    // Character keys end here: the tree has no incremental search.
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return;
    QTreeView::keyPressEvent(event);
}

// The steps run in this order because SetTexts, Connect and FormCreate all use widgets that
// CreateComponents makes. FormCreate then fills those widgets from settings.
TSourceExptForm::TSourceExptForm(QWidget *owner, TSourceExptFormEnv env)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowContextHelpButtonHint),
      Env(std::move(env)), DialogsRef(Env.Dialogs ? *Env.Dialogs : toolbox::ui::defaultDialogs())
{
    RegisterHelpWindowOwner(this);
    CreateComponents();
    SetTexts();
    Connect();
    FormCreate();
}

TSourceExptForm::~TSourceExptForm()
{
    // The search may not outlive the window: the expert's code goes with it.
    if (Thread) {
        // Disconnecting first stops SearchDone from running on a half-destroyed window. Deleting
        // the thread stops the search and waits for it to end.
        disconnect(Thread.data(), nullptr, this, nullptr);
        delete Thread.data();
    }
    // Drops the persistent indexes in one reset before the tree goes. FormDestroy then saves
    // settings while the child widgets still exist.
    Model->Reset();
    FormDestroy();
}

// Stacks the search panel, the options panel, the result tree and the status bar vertically. Only
// the tree grows, because both panels have fixed heights. Controls inside the panels get absolute
// design rectangles, and FormResize later adjusts their widths.
void TSourceExptForm::CreateComponents()
{
    setObjectName(QStringLiteral("SourceExptForm"));
    setFont(DesignFont(12));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setMinimumSize(380, 400);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(86);
    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(91);
    TV = new TResultTree(this);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar1);
    StatusBar1->addWidget(StatusPanel, 1);
    layout->addWidget(Panel2);
    layout->addWidget(Panel1);
    layout->addWidget(TV, 1);
    layout->addWidget(StatusBar1);

    lSearchText = new QLabel(Panel2);
    cbText = new QComboBox(Panel2);
    lFileSpec = new QLabel(Panel2);
    cbFileList = new QComboBox(Panel2);
    btnBrowse = new QToolButton(Panel2);
    SearchBtn = new QPushButton(Panel2);
    CloseBtn = new QPushButton(Panel2);
    PropBtn = new QPushButton(Panel2);
    gbOptions = new QGroupBox(Panel1);
    cbCase = new QCheckBox(gbOptions);
    cbWord = new QCheckBox(gbOptions);
    cbSubDirs = new QCheckBox(gbOptions);
    cbExpressions = new QCheckBox(gbOptions);
    cbSearchProject = new QCheckBox(gbOptions);
    gbOutput = new QGroupBox(Panel1);
    cbLineNos = new QCheckBox(gbOutput);
    cbFilenamesOnly = new QCheckBox(gbOutput);
    Label4 = new QLabel(Panel1);
    GlobalPopup = new QMenu(this);

    const struct {
        QObject *Object;
        const char *Name;
    } names[] = {
        {Panel2, "Panel2"},         {lSearchText, "lSearchText"},     {cbText, "cbText"},
        {lFileSpec, "lFileSpec"},   {cbFileList, "cbFileList"},       {btnBrowse, "btnBrowse"},
        {SearchBtn, "SearchBtn"},   {CloseBtn, "CloseBtn"},           {PropBtn, "PropBtn"},
        {Panel1, "Panel1"},         {gbOptions, "gbOptions"},         {cbCase, "cbCase"},
        {cbWord, "cbWord"},         {cbSubDirs, "cbSubDirs"},         {cbExpressions, "cbExpressions"},
        {cbSearchProject, "cbSearchProject"}, {gbOutput, "gbOutput"}, {cbLineNos, "cbLineNos"},
        {cbFilenamesOnly, "cbFilenamesOnly"}, {Label4, "Label4"},     {TV, "TV"},
        {StatusBar1, "StatusBar1"}, {GlobalPopup, "GlobalPopup"},
    };
    for (const auto &n : names)
        n.Object->setObjectName(QLatin1StringView(n.Name));

    // Design rectangles, in the coordinates of each control's panel or group.
    const struct {
        QWidget *Control;
        int X, Y, W, H;
    } places[] = {
        {lSearchText, 9, 4, 120, 14},      {cbText, 9, 20, 276, 21},         {lFileSpec, 10, 44, 120, 14},
        {cbFileList, 9, 60, 255, 21},      {btnBrowse, 265, 60, 21, 21},     {SearchBtn, 296, 4, 70, 25},
        {CloseBtn, 296, 32, 70, 25},       {PropBtn, 296, 59, 70, 26},       {gbOptions, 4, 1, 240, 70},
        {cbCase, 7, 16, 112, 17},          {cbWord, 7, 33, 114, 17},         {cbSubDirs, 124, 16, 108, 17},
        {cbExpressions, 124, 33, 108, 17}, {cbSearchProject, 7, 48, 112, 17}, {gbOutput, 247, 1, 120, 70},
        {cbLineNos, 7, 16, 108, 17},       {cbFilenamesOnly, 7, 33, 108, 17}, {Label4, 6, 76, 120, 14},
    };
    for (const auto &p : places)
        p.Control->setGeometry(p.X, p.Y, p.W, p.H);

    // History is added only by AddToHistory after a search. Eight visible items match its limit of
    // eight entries.
    for (QComboBox *combo : {cbText, cbFileList}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert); // the history is kept by AddToHistory
        combo->setMaxVisibleItems(8);
        combo->setDuplicatesEnabled(true);
        // No completion: a prefix of an older entry is searched as typed; the
        // history is offered by the drop-down only.
        combo->setCompleter(nullptr);
    }
    // The labels' accelerators, Alt+T and Alt+F, move focus to their combo boxes.
    lSearchText->setBuddy(cbText);
    lFileSpec->setBuddy(cbFileList);

    btnBrowse->setFocusPolicy(Qt::NoFocus);
    SearchBtn->setIcon(GlyphIcon(TGlyph::Search));
    CloseBtn->setIcon(GlyphIcon(TGlyph::Close));
    PropBtn->setIcon(GlyphIcon(TGlyph::Properties));
    // Not tab stops: reached by the mouse, their accelerators, Enter and Escape.
    for (QWidget *w : std::initializer_list<QWidget *>{SearchBtn, CloseBtn, PropBtn, cbWord, cbSubDirs, cbExpressions,
                                                      cbSearchProject, cbFilenamesOnly})
        w->setFocusPolicy(Qt::ClickFocus);
    for (QPushButton *b : {SearchBtn, CloseBtn, PropBtn}) {
        b->setAutoDefault(false);
        b->setIconSize(QSize(12, 12)); // glyph and caption within the 70 pixels
    }
    // With the buttons and several check boxes on click focus, Tab cycles through the search text,
    // file list, case box, line numbers box and tree.
    setTabOrder(cbText, cbFileList);
    setTabOrder(cbFileList, cbCase);
    setTabOrder(cbCase, cbLineNos);
    setTabOrder(cbLineNos, TV);

    TV->setHeaderHidden(true);
    TV->setIndentation(19);
    TV->setUniformRowHeights(true);
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV->setSelectionMode(QAbstractItemView::SingleSelection);
    TV->setIconSize(QSize(16, 16));
    Model = new TResultModel(this);
    Model->Images[0] = GlyphIcon(TGlyph::OpenFile);
    Model->Images[1] = GlyphIcon(TGlyph::ClosedFile);
    Model->Images[2] = GlyphIcon(TGlyph::Line);
    // The icon depends on the tree's expanded state, which the model itself does not know.
    Model->ImageIndex = [this](const QModelIndex &i) { return TVGetImageIndex(i); };
    TV->setModel(Model);

    Expand1 = GlobalPopup->addAction(QString());
    ExpandAll1 = GlobalPopup->addAction(QString());
    Collapse1 = GlobalPopup->addAction(QString());
    CollapseAll1 = GlobalPopup->addAction(QString());
    CodeEditor1 = GlobalPopup->addAction(QString());
    Separator1 = GlobalPopup->addSeparator();
    Properties1 = GlobalPopup->addAction(QString());
    Separator2 = GlobalPopup->addSeparator();
    About1 = GlobalPopup->addAction(QString());
    const struct {
        QAction *Action;
        const char *Name;
    } actions[] = {
        {Expand1, "Expand1"},         {ExpandAll1, "ExpandAll1"}, {Collapse1, "Collapse1"},
        {CollapseAll1, "CollapseAll1"}, {CodeEditor1, "CodeEditor1"}, {Separator1, "N1"},
        {Properties1, "Properties1"}, {Separator2, "N2"},         {About1, "About1"},
    };
    for (const auto &a : actions)
        a.Action->setObjectName(QLatin1StringView(a.Name));
    // Right clicks emit customContextMenuRequested instead of a built-in menu. Connect routes them
    // to PopupAt.
    for (QWidget *w : {Panel1, Panel2, static_cast<QWidget *>(gbOptions), static_cast<QWidget *>(gbOutput),
                       static_cast<QWidget *>(TV)})
        w->setContextMenuPolicy(Qt::CustomContextMenu);
}

// An '&' in a caption marks the accelerator key of that control.
void TSourceExptForm::SetTexts()
{
    setWindowTitle(QStringLiteral("Trovix"));
    lSearchText->setText(QStringLiteral("Search &Text:"));
    lFileSpec->setText(QStringLiteral("&File Specification:"));
    btnBrowse->setText(QStringLiteral("..."));
    SearchBtn->setText(QStringLiteral("Search"));
    CloseBtn->setText(QStringLiteral("&Close"));
    PropBtn->setText(QStringLiteral("&Properties"));
    gbOptions->setTitle(QStringLiteral("Search Options"));
    cbCase->setText(QStringLiteral("Case &Sensitive"));
    cbWord->setText(QStringLiteral("&Whole Words Only"));
    cbSubDirs->setText(QStringLiteral("Sub&directories"));
    cbExpressions->setText(QStringLiteral("Use E&xpressions"));
    cbSearchProject->setText(QStringLiteral("Current Pro&ject"));
    gbOutput->setTitle(QStringLiteral("Output"));
    cbLineNos->setText(QStringLiteral("&Line Numbers"));
    cbFilenamesOnly->setText(QStringLiteral("File&names Only"));
    Label4->setText(QStringLiteral("Search Results:"));
    Expand1->setText(QStringLiteral("E&xpand"));
    ExpandAll1->setText(QStringLiteral("Expand &All"));
    Collapse1->setText(QStringLiteral("&Collapse"));
    CollapseAll1->setText(QStringLiteral("Collapse A&ll"));
    CodeEditor1->setText(QStringLiteral("Open Code &Editor"));
    Properties1->setText(QStringLiteral("&Properties..."));
    About1->setText(QStringLiteral("&About..."));

    // Context help.
    cbText->setWhatsThis(QStringLiteral("The pattern to be searched for. May contain regular expressions."));
    SearchBtn->setWhatsThis(QStringLiteral("Search the specified files for Search Text. Search can be cancelled by "
                                           "pressing the Cancel button or the ESCAPE key."));
    cbFileList->setWhatsThis(QStringLiteral(
        "File mask to use when searching. Filespecs may contain wildcards (* and ?), and multiple filespecs should "
        "be semicolon delimited. If no file name or extension is specified, all files with the default extensions "
        "will be searched (see property page)."));
    cbCase->setWhatsThis(QStringLiteral("Match case of search string."));
    cbWord->setWhatsThis(QStringLiteral(
        "Match strings beginning and ending with alphanumeric characters only ('A'..'Z', '0'..'9')."));
    cbSearchProject->setWhatsThis(QStringLiteral(
        "Search all files appearing in the project manager. Files must exist on disk in order to be searched, (due "
        "to a limitation in Delphi's IDE interface), although ifa file has been modified the current editor buffer "
        "will be used ."));
    cbSubDirs->setWhatsThis(QStringLiteral("Search all matching files in subdirectories."));
    cbExpressions->setWhatsThis(ExpressionsHelpText(Env.IdeVersion));
    cbLineNos->setWhatsThis(QStringLiteral("Display line numbers in output (not meaningful for binary files)."));
    cbFilenamesOnly->setWhatsThis(QStringLiteral("Do not display search matches in output."));
    TV->setWhatsThis(QStringLiteral(
        "Double click or press spacebar to open file in editor and position caret on matching line."));
}

// Joined with CRLF. Any version other than 2 names the version 3 readme.
QString TSourceExptForm::ExpressionsHelpText(int ideVersion)
{
    static const char *const lines[] = {
        "In a regular expression, the following symbols are treated specially:",
        "    ^  start of line",
        "    $  end of line",
        "    ?  any character",
        "    \\  treat next character as literal",
        "    *  match zero or more occurences of next character",
        "    +  match one or more occurences of next character",
        "Sets of characters may also be specified as:",
        "    [aeiou0-9]   match a, e, i, o, u, and 0 thru 9",
        "    [~aeiou0-9]  match anything but a, e, i, o, u, and 0 thru 9",
    };
    QStringList list;
    for (const char *line : lines)
        list << QString::fromLatin1(line);
    // The file setup copies beside the library.
    list << QStringLiteral("See trovix%1read.txt for usage examples.").arg(ideVersion == 2 ? 2 : 3);
    return list.join(QStringLiteral("\r\n"));
}

void TSourceExptForm::Connect()
{
    connect(SearchBtn, &QPushButton::clicked, this, &TSourceExptForm::SearchBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TSourceExptForm::CloseBtnClick);
    connect(PropBtn, &QPushButton::clicked, this, &TSourceExptForm::PropBtnClick);
    connect(btnBrowse, &QToolButton::clicked, this, &TSourceExptForm::btnBrowseClick);
    connect(cbSearchProject, &QCheckBox::clicked, this, &TSourceExptForm::cbSearchProjectClick);
    // A double click and the Open Code Editor action share OpenAtMatch. The properties button and
    // menu action share PropBtnClick.
    connect(TV, &QTreeView::doubleClicked, this, &TSourceExptForm::OpenAtMatch);
    connect(TV, &TResultTree::spacePressed, this, &TSourceExptForm::TVKeyPress);
    connect(Expand1, &QAction::triggered, this, &TSourceExptForm::Expand1Click);
    connect(ExpandAll1, &QAction::triggered, this, &TSourceExptForm::ExpandAll1Click);
    connect(Collapse1, &QAction::triggered, this, &TSourceExptForm::Collapse1Click);
    connect(CollapseAll1, &QAction::triggered, this, &TSourceExptForm::CollapseAll1Click);
    connect(CodeEditor1, &QAction::triggered, this, &TSourceExptForm::OpenAtMatch);
    connect(Properties1, &QAction::triggered, this, &TSourceExptForm::PropBtnClick);
    connect(About1, &QAction::triggered, this, &TSourceExptForm::About1Click);
    for (QWidget *w : {Panel1, Panel2, static_cast<QWidget *>(gbOptions), static_cast<QWidget *>(gbOutput)})
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &pos) { PopupAt(w, w->mapToGlobal(pos)); });
    // The tree reports positions in viewport coordinates, so it maps through its viewport rather
    // than through itself.
    connect(TV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupAt(TV, TV->viewport()->mapToGlobal(pos)); });

    // The default button (Enter) of the window; Escape is handled in keyPressEvent.
    auto *enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
    auto *keypadEnter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    for (QShortcut *s : {enter, keypadEnter})
        s->setContext(Qt::WindowShortcut);
    // Enter does nothing during a search or while the search button is disabled, so a second
    // search cannot start.
    auto search = [this] {
        if (SearchBtn->isEnabled() && !Searching)
            SearchBtnClick();
    };
    connect(enter, &QShortcut::activated, this, search);
    connect(keypadEnter, &QShortcut::activated, this, search);
}

void TSourceExptForm::FormCreate()
{
    // A directory set in Env overrides the Windows directory, for example in tests.
    const std::string dir = Env.WindowsDirectory.empty() ? toolbox::windowsDirectory() : Env.WindowsDirectory;
    IniFile = std::make_unique<toolbox::IniFile>(toolbox::joinPath(dir, SettingsFileName(Env.IdeVersion)));
    toolbox::IniFile &ini = *IniFile;

    for (const auto &[combo, section] : {std::pair{cbText, "SearchStrings"}, std::pair{cbFileList, "FileList"}}) {
        combo->clear();
        // Keys are numbered SearchStrings0, SearchStrings1 and so on. Reading stops at the first
        // empty or missing value, so entries must run from 0 without gaps.
        for (int i = 0;; ++i) {
            const std::string value = ini.readString(section, section + std::to_string(i), "");
            if (value.empty())
                break;
            combo->addItem(fromBytes(value));
        }
    }
    // Set after the items are loaded, so the edit text is the last session's text rather than item
    // 0.
    cbText->setEditText(fromBytes(ini.readString("Session", "SearchString", "")));
    cbFileList->setEditText(fromBytes(ini.readString("Session", "FileSpec", "")));

    // Saved check boxes default to unchecked. GetEditStr and AutoUpdate default to true.
    for (const auto &[box, key] : OptionBoxes())
        box->setChecked(ini.readBool("Options", key, false));
    GetEditStr = ini.readBool("Options", "GetEditStr", true);
    ExpandList = ini.readBool("Options", "ExpandList", false);
    AutoUpdate = ini.readBool("Options", "AutoUpdate", true);
    DefaultExts = ini.readString("Options", "DefaultExts", "pas;dpr;inc");
    // The default size equals the minimum size set in CreateComponents.
    resize(ini.readInteger("Session", "Width", 380), ini.readInteger("Session", "Height", 400));

    // Centred on the screen.
    if (const QScreen *screen = (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    cbText->setFocus();
    // Applied after the check boxes are loaded, so a saved Current Project setting disables the
    // file list, Subdirectories and browse button.
    EnableSearchControls(true);
}

// Shared by FormCreate and FormDestroy, so the keys read and written stay the same.
std::vector<std::pair<QCheckBox *, const char *>> TSourceExptForm::OptionBoxes() const
{
    return {{cbSubDirs, "SubDirs"},         {cbCase, "CaseSens"},           {cbWord, "WholeWords"},
            {cbExpressions, "Expression"}, {cbLineNos, "Line Numbers"}, {cbFilenamesOnly, "Files Only"}};
}

void TSourceExptForm::FormDestroy()
{
    toolbox::IniFile &ini = *IniFile;
    try {
        ini.beginUpdate();
        for (const auto &[combo, section] :
             {std::pair{cbText, std::string("SearchStrings")}, std::pair{cbFileList, std::string("FileList")}}) {
            // Erased before writing, so a shorter history leaves no stale numbered keys that
            // FormCreate would read back.
            ini.eraseSection(section);
            for (int i = 0; i < combo->count(); ++i)
                ini.writeString(section, section + std::to_string(i), toBytes(combo->itemText(i)));
        }
        ini.writeString("Session", "SearchString", toBytes(cbText->currentText()));
        ini.writeString("Session", "FileSpec", toBytes(cbFileList->currentText()));
        for (const auto &[box, key] : OptionBoxes())
            ini.writeBool("Options", key, box->isChecked());
        ini.writeBool("Options", "GetEditStr", GetEditStr);
        ini.writeBool("Options", "ExpandList", ExpandList);
        ini.writeBool("Options", "AutoUpdate", AutoUpdate);
        ini.writeString("Options", "DefaultExts", DefaultExts);
        ini.writeInteger("Session", "Width", width());
        ini.writeInteger("Session", "Height", height());
        ini.endUpdate();
    } catch (const std::exception &e) {
        // Losing the settings silently would look like success next time.
        DialogsRef.message(nullptr, QString::fromStdString(e.what()), toolbox::ui::MsgDlgType::Error,
                           toolbox::ui::mbOK);
    }
}

void TSourceExptForm::SetSearchText(const QString &text)
{
    // Changes only the edit text. The history list is untouched.
    cbText->setEditText(text);
}

void TSourceExptForm::ShowAndRaise()
{
    show();
    raise();
    activateWindow();
    cbText->setFocus();
}

uint16_t TSourceExptForm::CurrentShortcut() const
{
    return Env.Shortcut ? Env.Shortcut() : 0;
}

void TSourceExptForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    cbText->setFocus();
}

// The file list is enabled only when on is true and Current Project is unchecked. Subdirectories
// and browse follow the file list. For example, on with the project box checked leaves all three
// disabled.
void TSourceExptForm::EnableSearchControls(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{SearchBtn, cbText, cbSearchProject, gbOptions, gbOutput})
        w->setEnabled(on);
    cbFileList->setEnabled(on && !cbSearchProject->isChecked());
    cbSubDirs->setEnabled(cbFileList->isEnabled());
    btnBrowse->setEnabled(cbFileList->isEnabled());
}

// A case-insensitive match moves the older entry to the top with its own spelling: typing "foo"
// with "Foo" at row 3 leaves "Foo" at row 0 and in the edit box. Empty text is never stored.
void TSourceExptForm::AddToHistory(QComboBox *combo)
{
    const QString text = combo->currentText();
    if (text.isEmpty())
        return;
    // The top item becomes the current one before anything is removed: removing
    // the current item would put its neighbour into the box.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0) {
            const QString older = combo->itemText(i);
            combo->insertItem(0, older);
            combo->setCurrentIndex(0);
            // Inserting at row 0 pushed the old match down one row, to i + 1.
            combo->removeItem(i + 1);
            combo->setEditText(older);
            return;
        }
    }
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
    // A new entry pushes out the ninth, keeping eight.
    if (combo->count() == 9)
        combo->removeItem(8);
    combo->setEditText(text);
}

void TSourceExptForm::SetStatus(const QString &text)
{
    StatusPanel->setText(text);
}

QString TSourceExptForm::StatusBarText() const
{
    return StatusPanel->text();
}

void TSourceExptForm::SearchBtnClick()
{
    if (Searching)
        return;
    // Clears old results and status before the new request is read from the controls.
    SetStatus(QString());
    Model->Clear();

    TSearchInfo info;
    info.SearchText = toBytes(cbText->currentText());
    const std::string spec = toBytes(cbFileList->currentText());
    // The file spec passes through the alias list, so an alias name becomes its file masks.
    info.FileSpec = PropForm ? PropForm->ExpandAlias(spec) : spec;
    info.DefaultExts = DefaultExts;
    info.SearchProject = cbSearchProject->isChecked();
    const struct {
        bool On;
        TSearchOption Option;
    } options[] = {
        {cbCase->isChecked(), soCaseSensitive}, {cbFilenamesOnly->isChecked(), soFilenamesOnly},
        {cbExpressions->isChecked(), soExpressions}, {cbWord->isChecked(), soWholeWords},
        {cbSubDirs->isChecked(), soSubDirs},     {cbLineNos->isChecked(), soLineNumbers},
        {AutoUpdate, soAutoUpdate},               {ExpandList, soExpandList},
    };
    // Each checked box, plus the AutoUpdate and ExpandList preferences, adds its flag to the
    // option set.
    for (const auto &o : options)
        if (o.On)
            info.Options |= o.Option;

    EnableSearchControls(false);
    CloseBtn->setText(QStringLiteral("&Cancel"));
    SetStatus(QStringLiteral("Searching...press ESC to cancel"));
    // Paints now so the message shows before the thread starts, not at the next event loop pass.
    StatusPanel->repaint();

    // Set before the thread exists, so Enter, Escape and the close box see a running search at
    // once.
    Searching = true;
    // The thread starts in its constructor, with this window as the view. The destructor deletes
    // the thread, which keeps the window alive for as long as the thread runs.
    Thread = new TSearchThread(info, *this, Env.ToolServices, Env.Clock ? *Env.Clock : toolbox::systemClock());
    connect(Thread.data(), &QThread::finished, this, &TSourceExptForm::SearchDone);
}

// Runs when the thread's finished signal arrives. The thread frees itself after this.
void TSourceExptForm::SearchDone()
{
    Searching = false;
    CloseBtn->setText(QStringLiteral("&Close"));
    EnableSearchControls(true);
    // History is updated only when a search ends, with the texts as searched, since the controls
    // were disabled meanwhile.
    AddToHistory(cbText);
    AddToHistory(cbFileList);
    if (Model->rowCount() > 0)
        TV->setCurrentIndex(Model->index(0, 0));
    if (TV->isVisible())
        TV->setFocus();
}

void TSourceExptForm::StopSearch()
{
    // Only asks the engine to stop. Searching stays true until SearchDone runs.
    if (Thread)
        Thread->Terminate();
    SetStatus(QStringLiteral("Search cancelled"));
}

void TSourceExptForm::CloseBtnClick()
{
    // The state decides, not the caption.
    if (Searching)
        StopSearch();
    else
        hide();
}

void TSourceExptForm::closeEvent(QCloseEvent *event)
{
    // The close box only hides, and not while a search runs.
    event->ignore();
    if (!Searching)
        hide();
}

void TSourceExptForm::keyPressEvent(QKeyEvent *event)
{
    // Escape that no control took: the cancel button's. An open drop-down
    // takes its own Escape, so that one closes only the drop-down.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        CloseBtnClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSourceExptForm::keyReleaseEvent(QKeyEvent *event)
{
    // Alt+F10 opens the popup at the window's centre. With the window as the component,
    // PopupOpening hides the tree's actions.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & Qt::AltModifier)) {
        const QPoint centre(frameGeometry().left() + width() / 2, frameGeometry().top() + height() / 2);
        PopupAt(this, centre);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TSourceExptForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// Example at width 380: options gets (380 - 15) * 2 / 3 = 243 and output gets 121, starting at
// 253. The buttons sit at 380 - 70 - 10 = 300. The search text is 285 wide and the file list 264,
// with browse at 269.
void TSourceExptForm::FormResize()
{
    const int m = kMargin;
    const int w = width(); // Panel1 spans the window
    gbOptions->setGeometry(m, gbOptions->y(), (w - 3 * m) * 2 / 3, gbOptions->height());
    gbOutput->setGeometry(gbOptions->width() + 2 * m, gbOutput->y(), (w - 3 * m) / 3, gbOutput->height());
    const int buttonsLeft = w - SearchBtn->width() - 2 * m;
    for (QPushButton *b : {SearchBtn, CloseBtn, PropBtn})
        b->move(buttonsLeft, b->y());
    cbText->setGeometry(m, cbText->y(), buttonsLeft - 3 * m, cbText->height());
    cbFileList->setGeometry(m, cbFileList->y(), buttonsLeft - 3 * m - btnBrowse->width(), cbFileList->height());
    btnBrowse->move(cbFileList->x() + cbFileList->width(), btnBrowse->y());
}

void TSourceExptForm::cbSearchProjectClick()
{
    // Follows the same rule as EnableSearchControls. It can be clicked only while the controls are
    // enabled.
    cbFileList->setEnabled(!cbSearchProject->isChecked());
    cbSubDirs->setEnabled(cbFileList->isEnabled());
    btnBrowse->setEnabled(cbFileList->isEnabled());
}

void TSourceExptForm::btnBrowseClick()
{
    QWidget *previous = focusWidget();
    // Over the search window, which the IDE's window owns in turn.
    QString folder;
    // The folder dialog takes activation, so focus is handed back afterwards whether or not a
    // folder was chosen.
    const bool chosen = DialogsRef.browseFolder(this, QStringLiteral("Select root directory"), folder);
    ReturnFocus(previous);
    if (!chosen)
        return;
    // A directory item ends in "/": a folder named like 3.2.2 would otherwise
    // be read as a folder and a file mask.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    cbFileList->setEditText(folder);
}

void TSourceExptForm::ReturnFocus(QWidget *previous)
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
    // Returns focus to the earlier control only if it is still in this window and usable.
    // Otherwise focus goes to the search text, if that is enabled.
    if (previous && previous->window() == this && previous->isEnabled() && previous->isVisible())
        previous->setFocus(Qt::OtherFocusReason);
    else if (cbText->isEnabled())
        cbText->setFocus(Qt::OtherFocusReason);
}

void TSourceExptForm::PropBtnClick()
{
    if (!PropForm)
        return;
    // The dialog is loaded from the current values each time, so a cancelled dialog keeps nothing.
    PropForm->SetHotKey(CurrentShortcut());
    PropForm->cbExpandList->setChecked(ExpandList);
    PropForm->cbGetEditStr->setChecked(GetEditStr);
    PropForm->cbAutoUpdate->setChecked(AutoUpdate);
    PropForm->eDefExt->setText(fromBytes(DefaultExts));
    QWidget *previous = focusWidget();
    const int result = PropForm->exec();
    ReturnFocus(previous);
    if (result != toolbox::ui::mrOk)
        return;
    try {
        // The shortcut is applied first. If it throws, an error is shown and none of the other
        // options are taken either.
        if (Env.SetShortcut)
            Env.SetShortcut(PropForm->HotKey());
    } catch (const std::exception &e) {
        DialogsRef.message(this, QString::fromStdString(e.what()), toolbox::ui::MsgDlgType::Error, toolbox::ui::mbOK);
        return;
    }
    ExpandList = PropForm->cbExpandList->isChecked();
    GetEditStr = PropForm->cbGetEditStr->isChecked();
    AutoUpdate = PropForm->cbAutoUpdate->isChecked();
    DefaultExts = toBytes(PropForm->eDefExt->text());
}

void TSourceExptForm::About1Click()
{
    TAboutBox::Execute(this);
}

std::string TSourceExptForm::FileNameOfNode(const QModelIndex &node) const
{
    // A line node gives its file's name.
    return node.isValid() ? Model->FileAt(node).FileName : std::string();
}

QString TSourceExptForm::FileOfNode(const QModelIndex &node) const
{
    // Decoded as local 8-bit, unlike the UTF-8 used for the other strings here.
    return QString::fromLocal8Bit(FileNameOfNode(node));
}

int TSourceExptForm::TVGetImageIndex(const QModelIndex &node) const
{
    // Index 2 is the line icon. A file shows icon 0 when expanded and 1 when collapsed, matching
    // the order of Images.
    if (!Model->IsFile(node))
        return 2;
    return TV->isExpanded(node) ? 0 : 1;
}

QAbstractItemModel *TSourceExptForm::ResultModel() const
{
    return Model;
}

void TSourceExptForm::OpenAtMatch()
{
    toolbox::ide::TIToolServices *tools = Env.ToolServices;
    const QModelIndex node = TV->currentIndex();
    if (!tools || !node.isValid())
        return;
    // A file node with lines: the double click only expands or collapses it.
    if (Model->IsFile(node) && Model->rowCount(node) > 0)
        return;
    const std::string file = FileNameOfNode(node);
    QWidget *editWindow = findEditWindow();
    if (!editWindow) {
        // With no editor window open, creating the module brings one up, and then it is searched
        // for again.
        tools->CreateModule(file, toolbox::ide::cmShowSource | toolbox::ide::cmExisting);
        editWindow = findEditWindow();
    }
    if (!tools->IsFileOpen(file))
        tools->OpenFile(file);
    const std::shared_ptr<toolbox::ide::TIModuleInterface> module = tools->GetModuleInterface(file);
    if (!module)
        return;
    module->ShowSource();
    if (editWindow) {
        editWindow->raise();
        editWindow->activateWindow();
    }
    // A file node without lines, as in file-names-only output, just shows the file.
    if (Model->IsFile(node))
        return;
    if (const auto editor = module->GetEditorInterface()) {
        if (editor->GetViewCount() > 0) {
            if (const auto view = editor->GetView(0)) {
                toolbox::ide::TEditPos pos;
                pos.Col = 1;
                // Col is set to 1 so the caret lands at the start of the matched line.
                pos.Line = Model->Number(node);
                view->SetPos(1, pos); // the line becomes the first one shown
                view->SetPos(0, pos); // and the caret goes to its start
            }
        }
    }
}

void TSourceExptForm::TVKeyPress()
{
    const QModelIndex node = TV->currentIndex();
    if (!node.isValid())
        return;
    // Nodes with children toggle. Line nodes and empty file nodes open the editor.
    if (Model->rowCount(node) > 0)
        TV->setExpanded(node, !TV->isExpanded(node));
    else
        OpenAtMatch();
}

void TSourceExptForm::PopupAt(QWidget *component, const QPoint &globalPos)
{
    // Recorded before PopupOpening, which reads it to decide which actions show.
    PopupComponent = component;
    PopupOpening();
    GlobalPopup->popup(globalPos);
}

void TSourceExptForm::PopupOpening()
{
    const bool onTree = PopupComponent == TV;
    const QModelIndex node = TV->currentIndex();
    const bool selected = node.isValid();
    const bool children = selected && Model->rowCount(node) > 0;
    const bool expanded = selected && TV->isExpanded(node);
    for (QAction *a : {Expand1, ExpandAll1, Collapse1, CollapseAll1, CodeEditor1, Separator1})
        a->setVisible(onTree);
    if (!onTree)
        return;
    // Expand needs a collapsed node with children. Collapse is enabled on a line, acting on its
    // file, or on an expanded file.
    Expand1->setEnabled(selected && children && !expanded);
    Collapse1->setEnabled(selected && (!children || expanded));
    for (QAction *a : {ExpandAll1, CollapseAll1, CodeEditor1})
        a->setEnabled(selected);
}

void TSourceExptForm::Expand1Click()
{
    const QModelIndex node = TV->currentIndex();
    if (node.isValid())
        TV->expandRecursively(node);
}

void TSourceExptForm::ExpandAll1Click()
{
    TV->expandAll();
    if (TV->currentIndex().isValid())
        TV->scrollTo(TV->currentIndex());
}

void TSourceExptForm::Collapse1Click()
{
    QModelIndex node = TV->currentIndex();
    if (!node.isValid())
        return;
    // On a line node, its file node is collapsed instead.
    if (Model->rowCount(node) == 0)
        node = node.parent();
    if (!node.isValid())
        return;
    for (int r = 0; r < Model->rowCount(node); ++r)
        TV->collapse(Model->index(r, 0, node));
    TV->collapse(node);
}

void TSourceExptForm::CollapseAll1Click()
{
    // A selected line goes out of sight: its file node takes the selection.
    const QModelIndex current = TV->currentIndex();
    // Taken before Reset, which loses the current index. A line maps to its parent file's row.
    const int file = current.isValid() ? (current.parent().isValid() ? current.parent().row() : current.row()) : -1;
    // A reset is cheaper than collapseAll over many nodes, as noted at Reset.
    Model->Reset(); // collapses every node
    if (file >= 0)
        TV->setCurrentIndex(Model->index(file, 0));
}

// The engine's side: nodes go to the model, and reach the view in batches.
void TSourceExptForm::BeginUpdate()
{
    // Nests: only the outermost EndUpdate flushes.
    ++UpdateDepth;
}

void TSourceExptForm::EndUpdate()
{
    if (--UpdateDepth <= 0) {
        // Clamped so an unmatched EndUpdate still flushes and the depth never goes negative.
        UpdateDepth = 0;
        Model->Flush();
    }
}

int TSourceExptForm::AddFileNode(const TSearchResult &entry)
{
    return Model->AppendFile(entry);
}

void TSourceExptForm::AddLineNode(int fileNode, const TSearchResult &entry)
{
    Model->AppendLine(fileNode, entry);
}

void TSourceExptForm::SelectNode(int node)
{
    // Flushes first because index() gives an invalid index for rows not yet shown. Node is a file
    // row as returned by AddFileNode.
    Model->Flush();
    TV->setCurrentIndex(Model->index(node, 0));
}

void TSourceExptForm::ExpandNode(int node)
{
    Model->Flush();
    TV->expand(Model->index(node, 0));
}

void TSourceExptForm::ExpandAll()
{
    Model->Flush();
    TV->expandAll();
}

std::string TSourceExptForm::StatusText() const
{
    return toBytes(StatusPanel->text());
}

void TSourceExptForm::SetStatusText(const std::string &text)
{
    // Outside a batch, the tree is brought up to date along with the status. Inside one, the flush
    // waits for EndUpdate.
    if (UpdateDepth == 0)
        Model->Flush();
    SetStatus(fromBytes(text));
}

void TSourceExptForm::ShowError(const std::string &text)
{
    // Shown over this window through the same dialogs as the other messages.
    DialogsRef.message(this, fromBytes(text), toolbox::ui::MsgDlgType::Error, toolbox::ui::mbOK);
}

} // namespace trovix
