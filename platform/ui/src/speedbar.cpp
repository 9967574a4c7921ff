/*
 * A toolbar whose buttons are picked by name from registered actions, which are grouped into
 * captioned sections, together with a window for arranging those buttons by drag and drop. Items
 * are registered once with addSection and addItem. m_onBar holds the ordered names actually shown,
 * and each change to it ends in rebuild, which deletes and recreates every SpeedButton and puts
 * separators where the section changes. customize() sets the customising flag, which makes buttons
 * drag sources instead of triggers and lets the bar accept drops; the flag clears when the dialog
 * is destroyed. Drags carry only the item name, as UTF-8 under mimeType(), and layouts persist to
 * an IniFile as Count plus Item_N keys.
 */
#include "toolbox/ui/speedbar.h"

#include "toolbox/inifile.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>
#include <QPushButton>
#include <QVBoxLayout>

namespace toolbox::ui {

QString shortHint(const QString &hint)
{
    // Hints take the form "short|long": the text before the first bar is the tooltip, so
    // "Beta|Does beta" gives "Beta". With no bar the whole text serves as both hints.
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString longHint(const QString &hint)
{
    // Only the first bar splits the hint, so "a|b|c" gives "b|c" and "Beta|" gives an empty long
    // hint.
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

namespace {

QString plainCaption(const QAction *a)
{
    // Turns an action's menu text into a list caption: mnemonic ampersands go and one trailing
    // "..." is chopped, so "&Open..." becomes "Open".
    QString t = a->text();
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QStringLiteral("...")))
        t.chop(3);
    return t;
}

QMimeData *itemMime(const QString &name)
{
    // The caller hands the returned object to a QDrag or to the list view's drag machinery, either
    // of which then owns it.
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(SpeedBar::mimeType()), name.toUtf8());
    return mime;
}

// The button list of the customisation window: drags out item names, and takes
// back buttons dragged off the bar.
class ItemList : public QListWidget {
public:
    ItemList(SpeedBar *bar, QWidget *parent) : QListWidget(parent), m_bar(bar)
    {
        // Items leave the list by move drags; incoming drops are filtered by acceptBarButton.
        setDragEnabled(true);
        setAcceptDrops(true);
        setDragDropMode(QAbstractItemView::DragDrop);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
    }

protected:
    QStringList mimeTypes() const override { return {QString::fromLatin1(SpeedBar::mimeType())}; }
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override
    {
        // Only the first item is used, and single selection allows at most one. Its UserRole data
        // is the item name set in showSection, not the shown caption.
        return items.isEmpty() ? nullptr : itemMime(items.first()->data(Qt::UserRole).toString());
    }
    void dragEnterEvent(QDragEnterEvent *e) override { acceptBarButton(e); }
    void dragMoveEvent(QDragMoveEvent *e) override { acceptBarButton(e); }
    void dropEvent(QDropEvent *e) override
    {
        // A drag that started in this list and came back is ignored rather than removing anything.
        // removeButton does nothing for a name that is not on the bar.
        if (e->source() != this && e->mimeData()->hasFormat(QString::fromLatin1(SpeedBar::mimeType()))) {
            m_bar->removeButton(QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(SpeedBar::mimeType()))));
            e->acceptProposedAction();
        } else {
            e->ignore();
        }
    }

private:
    void acceptBarButton(QDropEvent *e)
    {
        // Only buttons coming from the bar can be dropped here (to take them off).
        if (e->source() != this && e->mimeData()->hasFormat(QString::fromLatin1(SpeedBar::mimeType())))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    // The bar whose layout a drop changes; this list does not own it.
    SpeedBar *m_bar;
};

} // namespace

// ---------------------------------------------------------------- SpeedButton

SpeedButton::SpeedButton(SpeedBar *bar, const QString &name, QAction *action, const QString &hint)
    : QToolButton(bar), m_bar(bar), m_name(name), m_action(action), m_hint(hint)
{
    setObjectName(name);
    setFixedSize(24, 23);
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Any change to the action, such as enabled state, checked state, icon or tips, reruns sync,
    // so the button keeps mirroring it.
    connect(action, &QAction::changed, this, &SpeedButton::sync);
    // During customisation every button is forced enabled so it can be dragged, so clicks trigger
    // only outside customisation and only while the action itself is enabled.
    connect(this, &QToolButton::clicked, this, [this] {
        if (!m_bar->customizing() && m_action->isEnabled())
            m_action->trigger();
    });
    sync();
}

void SpeedButton::sync()
{
    // With no explicit hint, the action's tooltip and status tip are joined with a bar so
    // shortHint and longHint can split them again. An explicit hint such as "Beta|" overrides both
    // and leaves the status tip empty.
    const QString hint = m_hint.isEmpty() ? m_action->toolTip() + QLatin1Char('|') + m_action->statusTip() : m_hint;
    setToolTip(shortHint(hint));
    setStatusTip(longHint(hint));
    setIcon(m_action->icon());
    // While customising, buttons for disabled actions stay enabled so they can still be dragged;
    // the click handler checks the action again.
    setEnabled(m_action->isEnabled() || m_bar->customizing());
    setCheckable(m_action->isCheckable());
    // The checked state comes from the action, so any toggle the button makes by itself is
    // overwritten by the sync in mouseReleaseEvent.
    setChecked(m_action->isCheckable() && m_action->isChecked());
    setAutoRaise(m_bar->flatButtons());
}

void SpeedButton::paintEvent(QPaintEvent *event)
{
    if (m_bar->flatButtons()) {
        QToolButton::paintEvent(event);
        return;
    }
    // Regular buttons: one raised bevel for every button, enabled or not, and
    // sunken while pressed or checked.
    QPainter p(this);
    const bool sunken = isDown() || isChecked();
    const QRect r = rect();
    // A checked button that is not held down gets the lighter Midlight fill, so it looks different
    // from one being pressed.
    p.fillRect(r, isChecked() && !isDown() ? palette().color(QPalette::Midlight) : palette().color(QPalette::Button));
    qDrawShadePanel(&p, r, palette(), sunken, 1);
    const QPixmap pm = icon().pixmap(iconSize(), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The icon is centred and then moved one pixel right and down, plus one more while sunken. For
    // the 24x23 button: centre (11,11) minus (8,8) plus (1,1) puts it at (4,4), or (5,5) when
    // sunken.
    QPoint at = r.center() - QPoint(iconSize().width() / 2, iconSize().height() / 2) + QPoint(1, 1);
    if (sunken)
        at += QPoint(1, 1);
    p.drawPixmap(at, pm);
}

void SpeedButton::mousePressEvent(QMouseEvent *event)
{
    // While customising, a press only records where it happened, for the drag threshold. It is not
    // passed on, so the button neither goes down nor clicks.
    if (m_bar->customizing()) {
        m_pressPos = event->position().toPoint();
        event->accept();
        return;
    }
    QToolButton::mousePressEvent(event);
    // A checkable button mirrors its action, not its own toggling.
}

void SpeedButton::mouseMoveEvent(QMouseEvent *event)
{
    // A drag starts once the Manhattan distance from the press reaches the platform's drag
    // distance. exec blocks until the drop ends.
    if (m_bar->customizing() && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        auto *drag = new QDrag(this);
        drag->setMimeData(itemMime(m_name));
        drag->setPixmap(grab());
        drag->exec(Qt::MoveAction);
        return;
    }
    QToolButton::mouseMoveEvent(event);
}

void SpeedButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The release is swallowed during customisation, so no clicked signal is emitted.
    if (m_bar->customizing()) {
        event->accept();
        return;
    }
    QToolButton::mouseReleaseEvent(event);
    // The base class may have toggled a checkable button; sync puts back the action's own checked
    // state.
    sync();
}

// ---------------------------------------------------------------- SpeedBar

const char *SpeedBar::mimeType() { return "application/x-toolbox-speeditem"; }

SpeedBar::SpeedBar(const QString &title, QWidget *parent) : QToolBar(title, parent)
{
    // The bar cannot be moved or floated. Its toggle action is hidden so it cannot be hidden from
    // a menu, and although it accepts drops, its drag handlers take them only while customising.
    setMovable(false);
    setFloatable(false);
    setAcceptDrops(true);
    setIconSize(QSize(16, 16));
    setContentsMargins(4, 2, 4, 2);
    toggleViewAction()->setVisible(false);
}

int SpeedBar::addSection(const QString &caption)
{
    m_sections.append(caption);
    // A section index is its position in m_sections, counting from 0; a repeated caption still
    // gets a new index.
    return int(m_sections.size()) - 1;
}

QStringList SpeedBar::sections() const { return m_sections; }

void SpeedBar::addItem(int section, const QString &name, QAction *action, const QString &hint)
{
    // There is no duplicate check. find returns the first item with a name, so a later item with
    // the same name is never reached.
    m_items.push_back({name, section, action, hint});
}

QStringList SpeedBar::sectionItems(int section) const
{
    QStringList out;
    for (const Item &i : m_items)
        if (i.section == section)
            out.append(i.name);
    return out;
}

const SpeedBar::Item *SpeedBar::find(const QString &name) const
{
    for (const Item &i : m_items)
        if (i.name == name)
            return &i;
    return nullptr;
}

QAction *SpeedBar::itemAction(const QString &name) const
{
    const Item *i = find(name);
    return i ? i->action : nullptr;
}

int SpeedBar::itemSection(const QString &name) const
{
    const Item *i = find(name);
    // Gives -1 for a name that was never registered.
    return i ? i->section : -1;
}

void SpeedBar::setButtonLayout(const QStringList &names)
{
    QStringList clean;
    // Unknown and repeated names are dropped and first occurrences are kept: {"c","x","a","c"}
    // becomes {"c","a"}.
    for (const QString &n : names)
        if (find(n) && !clean.contains(n))
            clean.append(n);
    m_onBar = clean;
    rebuild();
}

void SpeedBar::insertButton(const QString &name, int index)
{
    if (!find(name))
        return;
    // When a button already on the bar moves right, removing it first shifts the later positions
    // down, so the target drops by one. With {c,b,a}, inserting c at 3 gives old 0 and index 2,
    // {b,a} becomes {b,a,c}.
    const int old = int(m_onBar.indexOf(name));
    if (old >= 0) {
        m_onBar.removeAt(old);
        if (old < index)
            --index;
    }
    // Indices out of range go to the nearest end.
    m_onBar.insert(std::clamp(index, 0, int(m_onBar.size())), name);
    rebuild();
}

void SpeedBar::removeButton(const QString &name)
{
    // No rebuild happens when the name was not on the bar.
    if (m_onBar.removeAll(name) > 0)
        rebuild();
}

SpeedButton *SpeedBar::button(const QString &name) const
{
    for (SpeedButton *b : m_buttons)
        if (b->name() == name)
            return b;
    return nullptr;
}

void SpeedBar::setFlatButtons(bool flat)
{
    m_flat = flat;
    // A rebuild is not needed: sync resets autoRaise, and paintEvent reads the flag each time.
    for (SpeedButton *b : m_buttons)
        b->sync();
}

void SpeedBar::rebuild()
{
    clear(); // deletes the widget actions and with them the buttons
    m_buttons.clear();
    // Because lastSection starts at -1, no separator comes before the first button. A section that
    // shows up again later, after another section, gets a separator again.
    int lastSection = -1;
    for (const QString &name : m_onBar) {
        // find does not return null here, because names enter m_onBar only after passing find, and
        // items are only ever appended.
        const Item *item = find(name);
        if (lastSection >= 0 && item->section != lastSection)
            addSeparator();
        lastSection = item->section;
        auto *b = new SpeedButton(this, item->name, item->action, item->hint);
        addWidget(b);
        m_buttons.push_back(b);
    }
    // Emitted on every rebuild, including removals and loads.
    Q_EMIT layoutChanged();
}

void SpeedBar::saveLayout(IniFile &ini, const std::string &section) const
{
    ini.beginUpdate();
    // Erasing the section first clears Item_N keys left behind by an earlier, longer layout.
    ini.eraseSection(section);
    ini.writeInteger(section, "Count", int(m_onBar.size()));
    for (int i = 0; i < m_onBar.size(); ++i)
        ini.writeString(section, "Item_" + std::to_string(i), m_onBar[i].toStdString());
    ini.endUpdate();
}

void SpeedBar::loadLayout(const IniFile &ini, const std::string &section)
{
    // Without a Count key the current layout stays as it is; a Count of 0 empties the bar.
    if (!ini.valueExists(section, "Count"))
        return;
    // The count is clamped to 0..1000. Entries that are missing or unregistered are dropped by
    // setButtonLayout.
    const int count = std::clamp(ini.readInteger(section, "Count", 0), 0, 1000);
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QString::fromStdString(ini.readString(section, "Item_" + std::to_string(i), std::string())));
    setButtonLayout(names);
}

QDialog *SpeedBar::customize()
{
    // Only one customisation window exists at a time; a second call brings the open one to the
    // front.
    if (m_customizeDialog) {
        m_customizeDialog->raise();
        m_customizeDialog->activateWindow();
        return m_customizeDialog;
    }
    // The flag is set before syncing so that every button becomes enabled and draggable.
    m_customizing = true;
    for (SpeedButton *b : m_buttons)
        b->sync();
    auto *dialog = new SpeedBarCustomizeDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_customizeDialog = dialog;
    // Closing deletes the dialog (WA_DeleteOnClose). Its destruction clears the pointer and the
    // flag and syncs the buttons back to their actions' enabled state.
    connect(dialog, &QObject::destroyed, this, [this] {
        m_customizeDialog = nullptr;
        m_customizing = false;
        for (SpeedButton *b : m_buttons)
            b->sync();
    });
    dialog->show();
    return dialog;
}

int SpeedBar::dropIndex(const QPoint &pos) const
{
    // Returns the position of the first button whose centre lies right of the point. With centres
    // at 12 and 36: x=1 gives 0, x=20 gives 1, x=50 gives 2.
    int index = 0;
    for (SpeedButton *b : m_buttons) {
        if (pos.x() < b->geometry().center().x())
            return index;
        ++index;
    }
    return index;
}

void SpeedBar::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are taken only while customising and only in the item format.
    if (m_customizing && event->mimeData()->hasFormat(QString::fromLatin1(mimeType())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SpeedBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_customizing && event->mimeData()->hasFormat(QString::fromLatin1(mimeType())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SpeedBar::dropEvent(QDropEvent *event)
{
    if (!m_customizing || !event->mimeData()->hasFormat(QString::fromLatin1(mimeType()))) {
        event->ignore();
        return;
    }
    const QString name = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(mimeType())));
    event->acceptProposedAction();
    // Rebuilding deletes the button that started this drag; let the drag end first.
    const int index = dropIndex(event->position().toPoint());
    QMetaObject::invokeMethod(this, [this, name, index] { insertButton(name, index); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------- customisation window

SpeedBarCustomizeDialog::SpeedBarCustomizeDialog(SpeedBar *bar) : QDialog(bar->window()), m_bar(bar)
{
    setWindowTitle(QStringLiteral("Customize Toolbar"));
    auto *hint = new QLabel(QStringLiteral("To add a button, drag it from the list onto the toolbar.  "
                                           "To remove a button, drag it from the toolbar back into the list."),
                            this);
    hint->setWordWrap(true);
    auto *catLabel = new QLabel(QStringLiteral("&Categories:"), this);
    m_sections = new QListWidget(this);
    catLabel->setBuddy(m_sections);
    auto *btnLabel = new QLabel(QStringLiteral("&Buttons:"), this);
    // The list is given the bar so that drops into it can remove buttons.
    m_buttons = new ItemList(bar, this);
    btnLabel->setBuddy(m_buttons);
    // Row numbers match section indices because both follow addSection order, so the row from
    // currentRowChanged goes straight to showSection.
    for (const QString &s : bar->sections())
        m_sections->addItem(s);

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *left = new QVBoxLayout;
    left->addWidget(catLabel);
    left->addWidget(m_sections);
    auto *right = new QVBoxLayout;
    right->addWidget(btnLabel);
    right->addWidget(m_buttons);
    auto *lists = new QHBoxLayout;
    lists->addLayout(left, 1);
    lists->addLayout(right, 2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *top = new QVBoxLayout(this);
    top->addWidget(hint);
    top->addLayout(lists, 1);
    top->addLayout(bottom);
    resize(420, 300);

    connect(m_sections, &QListWidget::currentRowChanged, this, &SpeedBarCustomizeDialog::showSection);
    // Double-click is the keyboard-friendly way in: the button goes to the end of the bar.
    connect(m_buttons, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // Passing the current layout size appends the button, or moves it to the end if it is
        // already on the bar.
        m_bar->insertButton(item->data(Qt::UserRole).toString(), int(m_bar->buttonLayout().size()));
    });
    // Selecting row 0 emits currentRowChanged, which fills the button list with the first section.
    if (!bar->sections().isEmpty())
        m_sections->setCurrentRow(0);
}

void SpeedBarCustomizeDialog::showSection(int section)
{
    // The list is rebuilt on each change of section. The item name is kept in UserRole for drags
    // and activation, while the shown text is the plain caption.
    m_buttons->clear();
    for (const QString &name : m_bar->sectionItems(section)) {
        // Not null, because sectionItems returns only registered names.
        QAction *a = m_bar->itemAction(name);
        auto *item = new QListWidgetItem(a->icon(), plainCaption(a), m_buttons);
        item->setData(Qt::UserRole, name);
    }
}

} // namespace toolbox::ui
