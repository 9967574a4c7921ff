#include "srcxptform.h"

#include "about.h"
#include "helphint.h"
#include "propfrm.h"
#include "searchthread.h"
#include "trovixglyphs.h"

#include "toolbox/ansi.h"
#include "toolbox/ide/toolsapi.h"
#include "toolbox/paths.h"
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

bool Searching = false;

std::string SettingsFileName(int ideVersion)
{
    return ideVersion == 2 ? "trovix2.ini" : "trovix3.ini";
}

namespace {

constexpr int kMargin = 5;

QFont pixelFont(int pixels)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(pixels);
    return f;
}

QString fromBytes(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toBytes(const QString &s)
{
    return s.toUtf8().toStdString();
}

bool isUtf8(const std::string &s)
{
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = uint8_t(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + size_t(more) >= n + 0 && i + size_t(more) > n - 1 + 1)
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = uint8_t(s[i + size_t(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((more == 1 && cp < 0x80) || (more == 2 && cp < 0x800) || (more == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

// A line of a file is bytes: shown as UTF-8 when it is that, else as Windows-1252.
QString lineText(const std::string &s)
{
    if (isUtf8(s))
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

// One dialog's rectangles, in one table.
struct Place {
    QWidget *TSourceExptForm::*Member;
    int X, Y, W, H;
};

} // namespace

// The results: a row per file with its lines below it. Nodes arrive through
// Append*; the view sees them at the next Flush, in one insertion per batch.
class TResultModel : public QAbstractItemModel {
public:
    struct Line {
        std::string Text;
        int32_t Number;
    };
    struct File {
        QString Text;         // the upper-cased name the engine gives
        std::string FileName; // the name as listed: a path
        std::vector<Line> Lines;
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
    int AppendFile(const TSearchResult &entry)
    {
        Files.push_back(File{fromBytes(entry.Text), entry.FileName.empty() ? entry.Text : entry.FileName, {}, 0});
        return int(Files.size()) - 1;
    }
    void AppendLine(int file, const TSearchResult &entry)
    {
        if (file >= 0 && size_t(file) < Files.size())
            Files[size_t(file)].Lines.push_back(Line{entry.Text, entry.Number});
    }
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

    bool IsFile(const QModelIndex &i) const { return i.isValid() && i.internalId() == 0; }
    const File &FileAt(const QModelIndex &i) const
    {
        return Files[size_t(IsFile(i) ? i.row() : int(i.internalId()) - 1)];
    }
    int32_t Number(const QModelIndex &i) const
    {
        return IsFile(i) ? 0 : Files[i.internalId() - 1].Lines[size_t(i.row())].Number;
    }
    std::function<int(const QModelIndex &)> ImageIndex;
    QIcon Images[3];

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override
    {
        if (column != 0 || row < 0)
            return {};
        if (!parent.isValid())
            return row < Shown ? createIndex(row, 0, quintptr(0)) : QModelIndex();
        if (!IsFile(parent) || row >= Files[size_t(parent.row())].ShownLines)
            return {};
        return createIndex(row, 0, quintptr(parent.row()) + 1);
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
    }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        if (!parent.isValid())
            return Shown;
        return IsFile(parent) ? Files[size_t(parent.row())].ShownLines : 0;
    }
    int columnCount(const QModelIndex & = QModelIndex()) const override { return 1; }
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
    int Shown = 0;
};

void TResultTree::keyPressEvent(QKeyEvent *event)
{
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
        disconnect(Thread.data(), nullptr, this, nullptr);
        delete Thread.data();
    }
    Searching = false;
    FormDestroy();
}

void TSourceExptForm::CreateComponents()
{
    setObjectName(QStringLiteral("SourceExptForm"));
    setFont(pixelFont(12));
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

    const Place places[] = {
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::lSearchText), 9, 4, 120, 13},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbText), 9, 20, 276, 21},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::lFileSpec), 10, 44, 120, 13},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbFileList), 9, 60, 255, 21},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::btnBrowse), 265, 60, 21, 21},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::SearchBtn), 296, 4, 70, 25},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::CloseBtn), 296, 32, 70, 25},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::PropBtn), 296, 59, 70, 26},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::gbOptions), 4, 1, 240, 70},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbCase), 7, 16, 112, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbWord), 7, 33, 114, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbSubDirs), 124, 16, 108, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbExpressions), 124, 33, 108, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbSearchProject), 7, 48, 112, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::gbOutput), 247, 1, 120, 70},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbLineNos), 7, 16, 108, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::cbFilenamesOnly), 7, 33, 108, 17},
        {reinterpret_cast<QWidget * TSourceExptForm::*>(&TSourceExptForm::Label4), 6, 76, 120, 13},
    };
    (void)places;
}

void TSourceExptForm::SetTexts() {}
void TSourceExptForm::Connect() {}

void TSourceExptForm::FormCreate()
{
    const std::string dir = Env.WindowsDirectory.empty() ? toolbox::windowsDirectory() : Env.WindowsDirectory;
    IniFile = std::make_unique<toolbox::IniFile>(toolbox::joinPath(dir, SettingsFileName(Env.IdeVersion)));
    Model = new TResultModel(this);
    TV->setModel(Model);
}

void TSourceExptForm::FormDestroy() {}
void TSourceExptForm::FormResize() {}
void TSourceExptForm::StopSearch() {}
void TSourceExptForm::PopupOpening() {}
void TSourceExptForm::SetStatus(const QString &) {}
std::string TSourceExptForm::FileNameOfNode(const QModelIndex &) const { return {}; }
void TSourceExptForm::SetSearchText(const QString &) {}
void TSourceExptForm::ShowAndRaise() {}
uint16_t TSourceExptForm::CurrentShortcut() const { return Env.Shortcut ? Env.Shortcut() : 0; }
void TSourceExptForm::EnableSearchControls(bool) {}
void TSourceExptForm::AddToHistory(QComboBox *) {}
void TSourceExptForm::SearchBtnClick() {}
void TSourceExptForm::SearchDone() {}
void TSourceExptForm::CloseBtnClick() {}
void TSourceExptForm::PropBtnClick() {}
void TSourceExptForm::About1Click() {}
void TSourceExptForm::btnBrowseClick() {}
void TSourceExptForm::cbSearchProjectClick() {}
void TSourceExptForm::OpenAtMatch() {}
QString TSourceExptForm::FileOfNode(const QModelIndex &) const { return {}; }
int TSourceExptForm::TVGetImageIndex(const QModelIndex &) const { return 2; }
void TSourceExptForm::TVKeyPress() {}
void TSourceExptForm::Expand1Click() {}
void TSourceExptForm::ExpandAll1Click() {}
void TSourceExptForm::Collapse1Click() {}
void TSourceExptForm::CollapseAll1Click() {}
void TSourceExptForm::PopupAt(QWidget *, const QPoint &) {}
QString TSourceExptForm::StatusBarText() const { return {}; }
QAbstractItemModel *TSourceExptForm::ResultModel() const { return Model; }
void TSourceExptForm::closeEvent(QCloseEvent *event) { QWidget::closeEvent(event); }
void TSourceExptForm::keyPressEvent(QKeyEvent *event) { QWidget::keyPressEvent(event); }
void TSourceExptForm::keyReleaseEvent(QKeyEvent *event) { QWidget::keyReleaseEvent(event); }
void TSourceExptForm::resizeEvent(QResizeEvent *event) { QWidget::resizeEvent(event); }
void TSourceExptForm::showEvent(QShowEvent *event) { QWidget::showEvent(event); }
void TSourceExptForm::BeginUpdate() {}
void TSourceExptForm::EndUpdate() {}
int TSourceExptForm::AddFileNode(const TSearchResult &e) { return Model->AppendFile(e); }
void TSourceExptForm::AddLineNode(int f, const TSearchResult &e) { Model->AppendLine(f, e); }
void TSourceExptForm::SelectNode(int) {}
void TSourceExptForm::ExpandNode(int) {}
void TSourceExptForm::ExpandAll() {}
std::string TSourceExptForm::StatusText() const { return {}; }
void TSourceExptForm::SetStatusText(const std::string &) {}
void TSourceExptForm::ShowError(const std::string &) {}

} // namespace trovix
