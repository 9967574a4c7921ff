/*
 * Implements the host's code editor: a window with a tab for each open file, each tab an edit page
 * pairing a gutter with a memo, above a status row with an incremental search field. Each page
 * owns an edit buffer that it tells of every text change and of the caret and view positions; the
 * window registers that buffer with THostFiles when a file opens, swaps the registration after a
 * rename and removes it when the page closes, so other threads see the same set of files. Open,
 * save and close report failures and ask questions through the injected dialogs, and find and
 * incremental search drive the current page's memo.
 */
#include "editwindow.h"
#include "localnames.h"

#include "toolbox/highlight/oophilit.h"

#include "toolbox/atomicfile.h"
#include "toolbox/memo/plusgutter.h"
#include "toolbox/memo/plusmemo.h"
#include "toolbox/ui/finddialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QTabBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using toolbox::TPlusGutter;
using toolbox::TPlusMemo;
using namespace toolbox::ui;

namespace idehost {

namespace {

QFont editorFont()
{
    // The style hint lets Qt pick another fixed-pitch font when this family is missing; gutter and
    // memo share it so their lines align.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(13);
    return f;
}

} // namespace

// Every change of the text, whatever made it (typing, undo, a load, a
// replace), tells the buffer that its snapshot is out of date.
class TEditPage::TextWatch : public toolbox::MemoTextListener {
public:
    // Registers in its constructor and unregisters in its destructor, so it must go before the
    // memo text it listens to; every replacement bumps the version, whatever its arguments.
    TextWatch(toolbox::MemoText &text, TEditPage &page) : Text(text), Page(page) { Text.addListener(this); }
    ~TextWatch() override { Text.removeListener(this); }
    void paragraphsReplaced(int, int, int) override { Page.EditBuffer->Changed(); }

private:
    toolbox::MemoText &Text;
    TEditPage &Page;
};

TEditPage::TEditPage(const QString &fileName, toolbox::TOOPHighlighter *highlighter, QWidget *parent)
    : QWidget(parent), Name(fileName),
      EditBuffer(std::make_shared<TEditBuffer>(toLocal(fileName)))
{
    setObjectName(QStringLiteral("EditPage"));
    pgutEdit = new TPlusGutter(this);
    pgutEdit->setObjectName(QStringLiteral("pgutEdit"));
    pmmoEdit = new TPlusMemo(this);
    pmmoEdit->setObjectName(QStringLiteral("pmmoEdit"));
    pgutEdit->setMemo(pmmoEdit);
    // Gutter and memo share one layout with no margins or spacing; only the memo stretches.
    pgutEdit->setFixedWidth(41);
    pgutEdit->setColor(QApplication::palette().color(QPalette::Button));
    pgutEdit->setFont(editorFont());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pgutEdit);
    layout->addWidget(pmmoEdit, 1);

    pmmoEdit->setColor(Qt::white);
    pmmoEdit->setFontColor(Qt::black);
    pmmoEdit->setFont(editorFont());
    pmmoEdit->setCaretWidth(2);
    pmmoEdit->setSeparators("\t ,.:;()[]=+-*/<>'^@#$");
    pmmoEdit->setWordWrap(false); // display lines are the file's lines
    pmmoEdit->setTabStops(8);
    pmmoEdit->setOptions(toolbox::pmoAutoIndent | toolbox::pmoBackIndent | toolbox::pmoInsertKeyActive |
                         toolbox::pmoWideOverwriteCaret | toolbox::pmoAutoScrollBars);
    pmmoEdit->setHighlighter(highlighter);
    setFocusProxy(pmmoEdit);

    // The buffer gets its text source before the watcher and signals can report changes.
    AttachBuffer();
    Watch = std::make_unique<TextWatch>(pmmoEdit->memoText(), *this);
    // The watcher and this signal may both report one edit; a duplicate bump only costs the next
    // reader one extra copy.
    connect(pmmoEdit, &TPlusMemo::changed, this, [this] { EditBuffer->Changed(); });
    // A caret move refreshes the stored positions and then the window's status; a view change only
    // refreshes the positions.
    connect(pmmoEdit, &TPlusMemo::OnSelMove, this, [this] {
        UpdatePositions();
        Q_EMIT stateChanged();
    });
    connect(pmmoEdit, &TPlusMemo::viewChanged, this, &TEditPage::UpdatePositions);
    connect(pmmoEdit, &TPlusMemo::modifiedChanged, this, [this](bool) { Q_EMIT stateChanged(); });
}

TEditPage::~TEditPage()
{
    Watch.reset(); // before the memo and its text go
    // Closing wakes waiting readers and empties later snapshots; readers holding an earlier text
    // keep it.
    EditBuffer->Close();
}

void TEditPage::AttachBuffer()
{
    // Capturing this holds because the destructor and a rename close the buffer, clearing this
    // source before the page goes.
    EditBuffer->Attach(this, [this] { return DocumentText(); });
}

bool TEditPage::Modified() const { return pmmoEdit->modified(); }

void TEditPage::Load()
{
    std::string bytes;
    try {
        bytes = toolbox::readFileBytes(toLocal(Name));
    } catch (const std::system_error &) {
        throw EFOpenError(("Cannot open file " + Name).toStdString());
    }
    pmmoEdit->loadFromBytes(bytes);
    // Cleared so a freshly loaded page does not ask to be saved on close.
    pmmoEdit->setModified(false);
    EditBuffer->Changed();
    UpdatePositions();
}

void TEditPage::SaveAs(const QString &fileName)
{
    // The memo writes the line ends the file was read with.
    const std::string bytes = pmmoEdit->saveToBytes();
    // A temporary file renamed over the old one: a failed save leaves the file as it was.
    try {
        // On failure the throw comes before the modified flag and the name change, so the page
        // stays modified under its old name.
        toolbox::writeFileAtomically(toLocal(fileName), bytes);
    } catch (const std::system_error &) {
        throw EFCreateError(("Cannot create file " + fileName).toStdString());
    }
    pmmoEdit->setModified(false);
    if (fileName != Name) {
        Name = fileName;
        // The buffer is named by its file; a renamed page gets a new one.
        EditBuffer->Close();
        EditBuffer = std::make_shared<TEditBuffer>(toLocal(fileName));
        AttachBuffer();
        UpdatePositions();
    }
    Q_EMIT stateChanged();
}

void TEditPage::SetPos(int index, toolbox::ide::TEditPos pos)
{
    const toolbox::MemoText &text = pmmoEdit->memoText();
    const int par = std::clamp(pos.Line - 1, 0, text.paragraphCount() - 1);
    if (index == 1) {
        pmmoEdit->verticalScrollBar()->setValue(par);
    } else if (index == 0) {
        // The column may sit one past the last character, at the paragraph's end.
        const int off = std::clamp(int(pos.Col) - 1, 0, text.paragraphLength(par));
        pmmoEdit->setCaretOffset(text.absolute({par, off}));
    }
    UpdatePositions();
}

std::string TEditPage::DocumentText() const
{
    // The IDE's buffer joins lines with CR LF whatever the file's own line ends.
    const toolbox::MemoText &text = pmmoEdit->memoText();
    // The whole document, from its start to its end position.
    return text.textBetween({0, 0}, text.endPos());
}

void TEditPage::UpdatePositions()
{
    const toolbox::MemoText &text = pmmoEdit->memoText();
    const toolbox::TextPos caret = text.fromAbsolute(pmmoEdit->caretOffset());
    // Both positions are 1-based; the column is capped to fit int16_t, so offset 40000 is stored
    // as 32767. The view position always has column 1.
    EditBuffer->SetPos(0, {int16_t(std::min(caret.off + 1, 32767)), caret.par + 1});
    EditBuffer->SetPos(1, {1, pmmoEdit->firstVisibleLine() + 1});
}

} // namespace idehost

using idehost::EFCreateError;
using idehost::EFOpenError;
using idehost::TEditPage;

TEditWindow::TEditWindow(idehost::THostFiles &files, toolbox::ui::Dialogs &dialogs, QWidget *owner)
    : QWidget(owner, Qt::Window), Files(files), DialogsRef(dialogs),
      Highlighter(std::make_unique<toolbox::TOOPHighlighter>())
{
    setObjectName(QStringLiteral("EditWindow"));
    setWindowTitle(QStringLiteral("Code Editor"));
    Highlighter->LoadEditorDesign();

    tabsEdit = new QTabWidget(this);
    tabsEdit->setObjectName(QStringLiteral("tabsEdit"));
    tabsEdit->setTabsClosable(true);
    tabsEdit->setMovable(true);
    tabsEdit->setDocumentMode(true);

    edtIncremental = new QLineEdit(this);
    edtIncremental->setObjectName(QStringLiteral("edtIncremental"));
    edtIncremental->setPlaceholderText(QStringLiteral("Incremental search"));
    edtIncremental->hide();
    edtIncremental->installEventFilter(this);

    lblPosition = new QLabel(this);
    lblPosition->setObjectName(QStringLiteral("lblPosition"));
    lblPosition->setMinimumWidth(90);
    lblModified = new QLabel(this);
    lblModified->setObjectName(QStringLiteral("lblModified"));
    lblModified->setMinimumWidth(70);
    auto *status = new QHBoxLayout;
    status->setContentsMargins(4, 2, 4, 2);
    status->addWidget(lblPosition);
    status->addWidget(lblModified);
    status->addWidget(edtIncremental, 1);
    status->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tabsEdit, 1);
    layout->addLayout(status);
    resize(720, 520);

    connect(tabsEdit, &QTabWidget::tabCloseRequested, this,
            [this](int i) { ClosePage(qobject_cast<TEditPage *>(tabsEdit->widget(i))); });
    connect(tabsEdit, &QTabWidget::currentChanged, this, &TEditWindow::UpdateState);
    connect(edtIncremental, &QLineEdit::textEdited, this, [this](const QString &text) {
        TEditPage *page = CurrentPage();
        if (!page || text.isEmpty())
            return;
        // Each edit searches the whole typed text from the caret saved when the field opened,
        // forward, ignoring case and not whole words; an empty field leaves the caret where it is.
        page->Memo()->setCaretOffset(IncrementalStart);
        if (!FindNext(toolbox::qstringToAnsi(text), true, false, false))
            QApplication::beep();
    });
}

TEditWindow::~TEditWindow()
{
    // Pages go before the highlighter they use.
    while (tabsEdit->count() > 0) {
        // Pages are removed without asking to save, each unregistered before it is deleted so
        // THostFiles holds no buffer of a gone page.
        QWidget *w = tabsEdit->widget(0);
        tabsEdit->removeTab(0);
        if (auto *page = qobject_cast<TEditPage *>(w))
            Files.Remove(page->Buffer()->FileName);
        delete w;
    }
}

TEditPage *TEditWindow::OpenFile(const QString &fileName)
{
    // Normalised so one file reached by different paths shares one tab; an open file is only
    // brought forward.
    const QString name = idehost::fromLocal(idehost::THostFiles::Normalise(idehost::toLocal(fileName)));
    if (TEditPage *page = PageOf(name)) {
        ShowPage(page);
        return page;
    }
    auto *page = new TEditPage(name, Highlighter.get());
    try {
        page->Load();
    } catch (const toolbox::Exception &e) {
        // On a failed load nothing is registered or added; the error is shown and null returned.
        delete page;
        DialogsRef.message(this, QString::fromStdString(e.message()), MsgDlgType::Error, mbOK);
        return nullptr;
    }
    // Registered only once the file loaded.
    Files.Add(page->Buffer());
    connect(page, &TEditPage::stateChanged, this, &TEditWindow::UpdateState);
    const int i = tabsEdit->addTab(page, QFileInfo(name).fileName());
    tabsEdit->setTabToolTip(i, name);
    ShowPage(page);
    return page;
}

TEditPage *TEditWindow::CurrentPage() const { return qobject_cast<TEditPage *>(tabsEdit->currentWidget()); }

TEditPage *TEditWindow::PageOf(const QString &fileName) const
{
    // Exact, case-sensitive comparison of normalised names.
    for (TEditPage *page : Pages())
        if (page->FileName() == fileName)
            return page;
    return nullptr;
}

QList<TEditPage *> TEditWindow::Pages() const
{
    QList<TEditPage *> out;
    for (int i = 0; i < tabsEdit->count(); ++i)
        if (auto *page = qobject_cast<TEditPage *>(tabsEdit->widget(i)))
            out.push_back(page);
    return out;
}

void TEditWindow::ShowPage(TEditPage *page)
{
    tabsEdit->setCurrentWidget(page);
    show();
    raise();
    activateWindow();
    page->setFocus();
    UpdateState();
}

bool TEditWindow::Save(TEditPage *page)
{
    if (!page)
        return false;
    try {
        // Writes under its own name; failure is shown and gives false, which lets ClosePage abort.
        page->SaveAs(page->FileName());
    } catch (const toolbox::Exception &e) {
        DialogsRef.message(this, QString::fromStdString(e.message()), MsgDlgType::Error, mbOK);
        return false;
    }
    return true;
}

bool TEditWindow::SaveAs(TEditPage *page)
{
    if (!page)
        return false;
    FileDialogRequest request;
    request.title = QStringLiteral("Save As");
    request.fileName = page->FileName();
    request.initialDir = QFileInfo(page->FileName()).absolutePath();
    request.filter = QStringLiteral("Pascal unit (*.pas)|*.pas|Delphi project (*.dpr)|*.dpr|All files (*)|*");
    request.defaultExt = QStringLiteral("pas");
    request.overwritePrompt = true;
    // A cancelled dialog returns false with nothing changed.
    if (!DialogsRef.saveFile(this, request))
        return false;
    // Taken before saving, because a rename replaces the page's buffer; an unchanged name is
    // removed and added back with the same buffer.
    const std::string oldName = page->Buffer()->FileName;
    try {
        page->SaveAs(request.fileName);
    } catch (const toolbox::Exception &e) {
        DialogsRef.message(this, QString::fromStdString(e.message()), MsgDlgType::Error, mbOK);
        return false;
    }
    Files.Remove(oldName);
    Files.Add(page->Buffer());
    const int i = tabsEdit->indexOf(page);
    tabsEdit->setTabText(i, QFileInfo(page->FileName()).fileName());
    tabsEdit->setTabToolTip(i, page->FileName());
    UpdateState();
    return true;
}

bool TEditWindow::ClosePage(TEditPage *page)
{
    if (!page)
        return false;
    if (page->Modified()) {
        // Shown first so the question is asked with its file in view; a failed save on Yes, or
        // Cancel, keeps the page open.
        ShowPage(page);
        switch (DialogsRef.message(this, QStringLiteral("Save changes to %1?").arg(QFileInfo(page->FileName()).fileName()),
                                MsgDlgType::Confirmation, mbYesNoCancel)) {
        case mrYes:
            if (!Save(page))
                return false;
            break;
        case mrNo:
            break;
        default:
            return false;
        }
    }
    Files.Remove(page->Buffer()->FileName);
    tabsEdit->removeTab(tabsEdit->indexOf(page));
    delete page;
    UpdateState();
    // Emitted only by this path, not by the destructor.
    if (tabsEdit->count() == 0)
        Q_EMIT lastPageClosed();
    return true;
}

bool TEditWindow::CloseAll()
{
    // Closes from the last tab backwards and stops at the first page that refuses, leaving it and
    // the tabs before it open.
    while (tabsEdit->count() > 0)
        if (!ClosePage(qobject_cast<TEditPage *>(tabsEdit->widget(tabsEdit->count() - 1))))
            return false;
    return true;
}

void TEditWindow::closeEvent(QCloseEvent *e)
{
    // The window only closes once every page has closed.
    if (tabsEdit->count() > 0 && !CloseAll()) {
        e->ignore();
        return;
    }
    e->accept();
}

void TEditWindow::UpdateState()
{
    TEditPage *page = CurrentPage();
    // Also publishes the current file for other threads, empty when no tab is left.
    Files.SetCurrentFile(page ? page->Buffer()->FileName : std::string());
    if (!page) {
        lblPosition->clear();
        lblModified->clear();
        setWindowTitle(QStringLiteral("Code Editor"));
        return;
    }
    const toolbox::ide::TEditPos pos = page->Buffer()->GetPos(0);
    lblPosition->setText(QStringLiteral("%1: %2").arg(pos.Line).arg(pos.Col));
    lblModified->setText(page->Modified() ? QStringLiteral("Modified") : QString());
    setWindowTitle(page->FileName());
    const int i = tabsEdit->indexOf(page);
    const QString name = QFileInfo(page->FileName()).fileName();
    // The tab gets " *" while the file is modified.
    tabsEdit->setTabText(i, page->Modified() ? name + QStringLiteral(" *") : name);
}

bool TEditWindow::FindNext(const std::string &text, bool forward, bool matchCase, bool wholeWord)
{
    TEditPage *page = CurrentPage();
    if (!page)
        return false;
    toolbox::MemoFindOptions options;
    options.forward = forward;
    options.matchCase = matchCase;
    options.wholeWord = wholeWord;
    // Searches in the memo from its caret; the match is scrolled into view only when found.
    if (!page->Memo()->findText(text, options))
        return false;
    page->Memo()->scrollInView();
    return true;
}

void TEditWindow::NotFound(const QString &text)
{
    DialogsRef.message(this, QStringLiteral("Search string '%1' not found").arg(text), MsgDlgType::Information, mbOK);
}

void TEditWindow::Find()
{
    TEditPage *page = CurrentPage();
    if (!page)
        return;
    // One dialog, made on first use and reused; its find signal hides it, searches, and hands
    // focus back to the page.
    if (!dlgFind) {
        dlgFind = new FindDialog(this);
        connect(dlgFind, &FindDialog::find, this, [this] {
            const FindOptions o = dlgFind->options();
            dlgFind->hide();
            if (!FindNext(toolbox::qstringToAnsi(o.text), o.down, o.matchCase, o.wholeWord))
                NotFound(o.text);
            activateWindow();
            if (TEditPage *p = CurrentPage())
                p->setFocus();
        });
    }
    const std::string word = page->Memo()->hasSelection() ? page->Memo()->selText() : page->Memo()->wordAtCaret();
    // Seeds the dialog with the selection or the word at the caret, but only when it is a single
    // line.
    if (!word.empty() && word.find_first_of("\r\n") == std::string::npos)
        dlgFind->setFindText(toolbox::ansiToQString(word));
    dlgFind->execute();
}

void TEditWindow::SearchAgain()
{
    // Repeats the dialog's last search without showing it, falling back to Find when nothing has
    // been searched yet.
    if (!dlgFind || dlgFind->findText().isEmpty()) {
        Find();
        return;
    }
    const FindOptions o = dlgFind->options();
    if (!FindNext(toolbox::qstringToAnsi(o.text), o.down, o.matchCase, o.wholeWord))
        NotFound(o.text);
}

void TEditWindow::IncrementalSearch()
{
    TEditPage *page = CurrentPage();
    if (!page)
        return;
    // Every edit of the field searches again from here.
    IncrementalStart = page->Memo()->caretOffset();
    edtIncremental->clear();
    edtIncremental->show();
    edtIncremental->setFocus();
}

bool TEditWindow::eventFilter(QObject *watched, QEvent *e)
{
    // Enter, Escape or leaving the field ends the incremental search.
    if (watched == edtIncremental) {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                edtIncremental->hide();
                if (TEditPage *page = CurrentPage())
                    page->setFocus();
                // Consumed, so Enter or Escape reaches no other handler; losing focus hides the
                // field without consuming the event.
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            edtIncremental->hide();
        }
    }
    return QWidget::eventFilter(watched, e);
}
