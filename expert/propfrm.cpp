/*
 * The properties dialog of the search window: a preferences page (check boxes, default extensions,
 * hot key) and an aliases page listing named file specs, edited in place and reordered by dragging
 * within the view. The aliases live in AliasNames and AliasSpecs, two parallel lists. FormCreate
 * reads them from the "Aliases" section of the search window's settings, each show not caused by
 * the window system loads them into the view, OK stores the view back into them, and destruction
 * writes them to the settings. Cancel leaves the lists alone, so the next show drops the view's
 * edits. ExpandAlias turns a typed alias name into its spec.
 */
#include "propfrm.h"

#include "helphint.h"
#include "srcxptform.h"
#include "trovixglyphs.h"

#include "toolbox/ui/dialogs.h"
#include "toolbox/ui/hotkeyedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>

namespace trovix {

namespace {

// Marks a drag's origin: mimeData writes the view's address and the dragged row, and DraggedRow
// checks both.
const QString kAliasMime = QStringLiteral("application/x-trovix-alias");


// Alias names and specs are kept as UTF-8 bytes in std::string and shown as QString; these convert
// both ways.
QString fromBytes(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string toBytes(const QString &s)
{
    return s.toUtf8().toStdString();
}

// Names are keys of the settings file: a "=" would split one on reading back.
class AliasNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A name with "=" is not written, so the item keeps its previous text: typing "a=b" over "src"
    // leaves "src", and a new item stays nameless.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *edit = qobject_cast<QLineEdit *>(editor);
        if (edit && edit->text().contains(QLatin1Char('=')))
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }
};

} // namespace

TAliasListView::TAliasListView(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // F2 and New start editing themselves
    // Drops are copy actions, so the view never removes the source row itself; dropEvent moves it
    // through MoveItem.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // Only column 0 holds names; the spec column is changed through Edit1Click's dialog.
    setItemDelegateForColumn(0, new AliasNameDelegate(this));
}

// Inserts a clone before removing the original, so the removal index allows for the shift. Moving
// row 1 to 3 puts the clone at 4, removes row 1, and it ends at 3. Moving row 3 to 1 puts the
// clone at 1 and removes row 4, the original pushed down by one. Rows out of range do nothing.
void TAliasListView::MoveItem(int source, int target)
{
    const int count = topLevelItemCount();
    if (source < 0 || source >= count || target < 0 || target >= count)
        return;
    const int position = source < target ? target + 1 : target;
    QTreeWidgetItem *copy = topLevelItem(source)->clone();
    insertTopLevelItem(position, copy);
    delete takeTopLevelItem(source < position ? source : source + 1);
    setCurrentItem(copy);
}

// Writes the open editor's text through the delegate, so the "=" rule still holds, and closes it;
// without an open edit it does nothing.
void TAliasListView::CommitEdit()
{
    if (!Editing())
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QStringList TAliasListView::mimeTypes() const
{
    return {kAliasMime};
}

QMimeData *TAliasListView::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    auto *data = new QMimeData;
    // Only the first item travels, which with single selection is the dragged one.
    if (!items.isEmpty())
        data->setData(kAliasMime, QByteArray::number(quintptr(this)) + ':' +
                                      QByteArray::number(indexOfTopLevelItem(items.first())));
    return data;
}

// The row being dragged, or -1 when the data lacks the type, comes from another view, or names a
// row that does not parse or is out of range.
int TAliasListView::DraggedRow(const QMimeData *data) const
{
    // Only drags out of this very view reorder it.
    const QList<QByteArray> parts = data ? data->data(kAliasMime).split(':') : QList<QByteArray>();
    if (parts.size() != 2 || parts[0] != QByteArray::number(quintptr(this)))
        return -1;
    bool ok = false;
    const int row = parts[1].toInt(&ok);
    return ok && row >= 0 && row < topLevelItemCount() ? row : -1;
}

void TAliasListView::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags from anywhere else are refused at once.
    if (DraggedRow(event->mimeData()) >= 0) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TAliasListView::dragMoveEvent(QDragMoveEvent *event)
{
    // Only over an item.
    if (DraggedRow(event->mimeData()) >= 0 && itemAt(event->position().toPoint())) {
        QTreeWidget::dragMoveEvent(event);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Dropping on an item moves the dragged row to that item's row; a drop on empty space is refused.
void TAliasListView::dropEvent(QDropEvent *event)
{
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    const int source = DraggedRow(event->mimeData());
    if (source < 0 || !target) {
        event->ignore();
        return;
    }
    MoveItem(source, indexOfTopLevelItem(target));
    // A copy action: the view must not remove the dragged rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The base dropEvent is not called, so the view's drag state is reset here.
    setState(QAbstractItemView::NoState);
    viewport()->update();
}

// Registered for context help before the controls exist. FormCreate runs after CreateComponents
// because it sizes columns from the list's viewport. PropForm is set last, once the dialog is
// complete.
TPropForm::TPropForm(QWidget *owner, TSourceExptForm &searchWindow)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                         Qt::WindowContextHelpButtonHint),
      SearchWindow(searchWindow)
{
    RegisterHelpWindowOwner(this);
    CreateComponents();
    SetTexts();
    Connect();
    FormCreate();
    SearchWindow.PropForm = this;
}

// The aliases are written first. The back-pointer is cleared only if it still names this dialog,
// so a dialog that replaced it stays registered.
TPropForm::~TPropForm()
{
    FormDestroy();
    if (SearchWindow.PropForm == this)
        SearchWindow.PropForm = nullptr;
}

void TPropForm::CreateComponents()
{
    setObjectName(QStringLiteral("PropForm"));
    setFont(DesignFont(14));
    // Fixed size: the places table below holds absolute rectangles and no layout is used.
    setFixedSize(396, 352);

    PageControl1 = new QTabWidget(this);
    // Parentless until addTab takes them as pages.
    tsPreferences = new QWidget;
    tsAliases = new QWidget;
    cbGetEditStr = new QCheckBox(tsPreferences);
    cbExpandList = new QCheckBox(tsPreferences);
    cbAutoUpdate = new QCheckBox(tsPreferences);
    Label2 = new QLabel(tsPreferences);
    eDefExt = new QLineEdit(tsPreferences);
    Label1 = new QLabel(tsPreferences);
    HotKey1 = new toolbox::ui::THotKeyEdit(tsPreferences);
    ListView1 = new TAliasListView(tsAliases);
    OKBtn = new QPushButton(this);
    CancelBtn = new QPushButton(this);
    PopupMenu1 = new QMenu(this);
    New1 = PopupMenu1->addAction(QString());
    Edit1 = PopupMenu1->addAction(QString());
    Delete1 = PopupMenu1->addAction(QString());

    // Gives each component the object name of its field.
    const struct {
        QObject *Object;
        const char *Name;
    } names[] = {
        {PageControl1, "PageControl1"}, {tsPreferences, "tsPreferences"}, {tsAliases, "tsAliases"},
        {cbGetEditStr, "cbGetEditStr"}, {cbExpandList, "cbExpandList"}, {cbAutoUpdate, "cbAutoUpdate"},
        {Label2, "Label2"},             {eDefExt, "eDefExt"},             {Label1, "Label1"},
        {HotKey1, "HotKey1"},           {ListView1, "ListView1"},         {OKBtn, "OKBtn"},
        {CancelBtn, "CancelBtn"},       {PopupMenu1, "PopupMenu1"},       {New1, "New1"},
        {Edit1, "Edit1"},               {Delete1, "Delete1"},
    };
    for (const auto &n : names)
        n.Object->setObjectName(QLatin1StringView(n.Name));

    // Design rectangles; those on a page are in the page's coordinates.
    const struct {
        QWidget *Control;
        int X, Y, W, H;
    } places[] = {
        {PageControl1, 10, 10, 375, 296}, {cbGetEditStr, 20, 22, 300, 17}, {cbExpandList, 20, 47, 300, 17},
        {cbAutoUpdate, 20, 74, 300, 17},  {Label2, 20, 98, 300, 16},       {eDefExt, 44, 118, 292, 23},
        {Label1, 16, 156, 300, 16},       {HotKey1, 46, 175, 290, 23},     {ListView1, 2, 4, 361, 254},
        {OKBtn, 197, 315, 92, 31},        {CancelBtn, 294, 315, 92, 31},
    };
    for (const auto &p : places)
        p.Control->setGeometry(p.X, p.Y, p.W, p.H);

    PageControl1->addTab(tsPreferences, QString());
    PageControl1->addTab(tsAliases, QString());
    // The aliases page is the one shown first.
    PageControl1->setCurrentWidget(tsAliases);

    cbGetEditStr->setChecked(true);
    eDefExt->setMaxLength(255);
    // Only a starting value; each show replaces it with the search window's current shortcut.
    HotKey1->setHotKey(32882);
    ListView1->setColumnCount(2);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->header()->setSectionsMovable(false);
    ListView1->header()->setStretchLastSection(false);
    // Gives the list the keys handled in eventFilter.
    ListView1->installEventFilter(this);

    OKBtn->setDefault(true);
    // Enter activates OK, never Cancel, even when Cancel has the focus.
    CancelBtn->setAutoDefault(false);

    // The tab order runs through both pages in their design order, ending at the buttons.
    setTabOrder(PageControl1, cbGetEditStr);
    setTabOrder(cbGetEditStr, cbExpandList);
    setTabOrder(cbExpandList, cbAutoUpdate);
    setTabOrder(cbAutoUpdate, eDefExt);
    setTabOrder(eDefExt, HotKey1);
    setTabOrder(HotKey1, ListView1);
    setTabOrder(ListView1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

void TPropForm::SetTexts()
{
    setWindowTitle(QStringLiteral("Trovix Properties"));
    PageControl1->setTabText(0, QStringLiteral("&Preferences"));
    PageControl1->setTabText(1, QStringLiteral("&Aliases"));
    cbGetEditStr->setText(QStringLiteral("&Fetch search string from editor"));
    cbExpandList->setText(QStringLiteral("Auto &expand match list"));
    cbAutoUpdate->setText(QStringLiteral("&Update results during search"));
    Label2->setText(QStringLiteral("Default File Extensions:"));
    // Shown to the user as the default extension list, separated by ";".
    eDefExt->setText(QStringLiteral("pas;dpr;inc"));
    Label1->setText(QStringLiteral("Menu Shortcut:"));
    ListView1->setHeaderLabels({QStringLiteral("Alias"), QStringLiteral("FileSpec")});
    OKBtn->setText(QStringLiteral("OK"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    New1->setText(QStringLiteral("&New"));
    Edit1->setText(QStringLiteral("&Edit"));
    Delete1->setText(QStringLiteral("&Delete"));

    cbGetEditStr->setWhatsThis(QStringLiteral("Default search text to the word nearest the editor cursor."));
    cbExpandList->setWhatsThis(QStringLiteral("Expand all nodes in the output tree during or after search."));
    cbAutoUpdate->setWhatsThis(QStringLiteral("Update contents of output tree during search."));
    eDefExt->setWhatsThis(QStringLiteral(
        "If no filenames or extensions are specified in a filespec, all files with these extensions will be "
        "searched by default. Multiple extensions should be semicolon delimited."));
    HotKey1->setWhatsThis(QStringLiteral(
        "Hot key to activate Trovix. Duplicating an existing hot key may cause either or both not to work."));
    ListView1->setWhatsThis(QStringLiteral("File aliases can be entered in place of filespecs, to save typing."));
}

void TPropForm::Connect()
{
    connect(OKBtn, &QPushButton::clicked, this, &TPropForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPropForm::CancelBtnClick);
    connect(New1, &QAction::triggered, this, &TPropForm::New1Click);
    connect(Edit1, &QAction::triggered, this, &TPropForm::Edit1Click);
    connect(Delete1, &QAction::triggered, this, &TPropForm::Delete1Click);
    // A double click edits the spec through a dialog, not the name in place.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, &TPropForm::Edit1Click);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos)); });
}

void TPropForm::FormCreate()
{
    toolbox::IniFile &ini = SearchWindow.Settings();
    // Names come in the order of the settings section, each paired with its value.
    for (const std::string &name : ini.readSection("Aliases")) {
        AliasNames.push_back(name);
        AliasSpecs.push_back(ini.readString("Aliases", name, ""));
    }
    // A third of the viewport width for the name and two thirds for the spec, e.g. 300 pixels
    // gives 100 and 200.
    const int third = ListView1->viewport()->width() / 3;
    ListView1->setColumnWidth(0, third);
    ListView1->setColumnWidth(1, 2 * third);
}

void TPropForm::FormDestroy()
{
    toolbox::IniFile &ini = SearchWindow.Settings();
    try {
        // The section is erased and rewritten, so deleted or renamed aliases leave no stale keys.
        ini.beginUpdate();
        ini.eraseSection("Aliases");
        // A later alias of the same name overwrites the earlier one's value;
        // a nameless alias cannot be a key and is not kept.
        for (size_t i = 0; i < AliasNames.size(); ++i)
            if (!AliasNames[i].empty())
                ini.writeString("Aliases", AliasNames[i], AliasSpecs[i]);
        ini.endUpdate();
    } catch (const std::exception &) {
        // The search window writes the rest of the file next and reports a failure.
    }
}

// Compares decoded names without case, so "SRC" finds "src". The first match wins, while
// FormDestroy keeps the last value of a repeated name. Text that is no alias comes back unchanged.
std::string TPropForm::ExpandAlias(const std::string &text) const
{
    const QString wanted = fromBytes(text);
    for (size_t i = 0; i < AliasNames.size(); ++i)
        if (fromBytes(AliasNames[i]).compare(wanted, Qt::CaseInsensitive) == 0)
            return AliasSpecs[i];
    return text;
}

QTreeWidgetItem *TPropForm::NewItem(const QString &name, const QString &spec) const
{
    auto *item = new QTreeWidgetItem({name, spec});
    // Every alias item can be selected, edited, dragged and dropped on.
    item->setIcon(0, GlyphIcon(TGlyph::Alias));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                   Qt::ItemIsDropEnabled);
    return item;
}

// Rebuilds the view from the lists, dropping any unsaved changes in the view.
void TPropForm::LoadAliasView()
{
    ListView1->clear();
    for (size_t i = 0; i < AliasNames.size(); ++i)
        ListView1->addTopLevelItem(NewItem(fromBytes(AliasNames[i]), fromBytes(AliasSpecs[i])));
}

// Replaces both lists in view order; nameless items are kept here and only left out when saved.
void TPropForm::StoreAliasView()
{
    AliasNames.clear();
    AliasSpecs.clear();
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        AliasNames.push_back(toBytes(ListView1->topLevelItem(i)->text(0)));
        AliasSpecs.push_back(toBytes(ListView1->topLevelItem(i)->text(1)));
    }
}

uint16_t TPropForm::HotKey() const
{
    return HotKey1->HotKey();
}

void TPropForm::SetHotKey(uint16_t shortcut)
{
    HotKey1->setHotKey(shortcut);
}

void TPropForm::showEvent(QShowEvent *event)
{
    // Spontaneous shows, such as a restore by the window system, keep the edits in progress.
    if (!event->spontaneous()) {
        HotKey1->setHotKey(SearchWindow.CurrentShortcut());
        LoadAliasView();
    }
    QDialog::showEvent(event);
}

void TPropForm::OKBtnClick()
{
    // A name being edited in place is taken as it stands.
    ListView1->CommitEdit();
    // When the aliases page is showing and an item is selected, that alias name becomes the text
    // of the search window's file list.
    if (PageControl1->currentWidget() == tsAliases && ListView1->currentItem() &&
        ListView1->currentItem()->isSelected())
        SearchWindow.cbFileList->setEditText(ListView1->currentItem()->text(0));
    StoreAliasView();
    // The result code tells the caller whether the aliases were stored.
    done(toolbox::ui::mrOk);
}

void TPropForm::CancelBtnClick()
{
    done(toolbox::ui::mrCancel);
}

// The new item goes after the current one, or at the end: with row 2 current it lands at 3. Its
// name opens for editing right away.
void TPropForm::New1Click()
{
    QTreeWidgetItem *selected = ListView1->currentItem();
    const int position = selected ? ListView1->indexOfTopLevelItem(selected) + 1 : ListView1->topLevelItemCount();
    QTreeWidgetItem *item = NewItem(QString(), QString());
    ListView1->insertTopLevelItem(position, item);
    ListView1->setCurrentItem(item);
    ListView1->editItem(item, 0);
}

void TPropForm::Edit1Click()
{
    QTreeWidgetItem *item = ListView1->currentItem();
    // The spec dialog is not opened while a name is being edited in place.
    if (item && !ListView1->Editing()) {
        QString spec = item->text(1);
        if (SearchWindow.UserDialogs().inputQuery(this, QStringLiteral("Edit Filespec"),
                                              QStringLiteral("Enter Filespecs (semi-colon delimited)"), spec))
            item->setText(1, spec.left(255));
    }
    ListView1->viewport()->update();
}

void TPropForm::Delete1Click()
{
    // Deleting the item also takes it out of the view.
    if (QTreeWidgetItem *item = ListView1->currentItem())
        delete item;
}

bool TPropForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ListView1) {
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Return or Enter on the list edits the spec instead of reaching keyPressEvent's OK.
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                Edit1Click();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            auto *k = static_cast<QKeyEvent *>(event);
            // Insert, Delete and F2 act on release, and only when no name is being edited, the key
            // is no auto-repeat and Ctrl and Alt are up.
            if (!ListView1->Editing() && !k->isAutoRepeat() &&
                !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                switch (k->key()) {
                case Qt::Key_Insert:
                    New1Click();
                    return true;
                case Qt::Key_Delete:
                    Delete1Click();
                    return true;
                case Qt::Key_F2:
                    if (QTreeWidgetItem *item = ListView1->currentItem())
                        ListView1->editItem(item, 0);
                    return true;
                default:
                    break;
                }
            }
        }
    }
    // All other events go the usual way.
    return QDialog::eventFilter(watched, event);
}

void TPropForm::keyPressEvent(QKeyEvent *event)
{
    // Enter closes with OK, also from the hot-key field; Escape cancels.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->modifiers()) {
        // Stores the aliases just as the OK button does.
        OKBtnClick();
        return;
    }
    if (event->key() == Qt::Key_Escape && !event->modifiers()) {
        CancelBtnClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace trovix
