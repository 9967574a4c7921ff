/*
 * Shows the topic list as a list widget whose items carry a check state that serves as a mark. A
 * private delegate draws the tick and the name, and swallows editor events so that marks change
 * only through the box's own keys and clicks. Insert, Space, keypad plus and minus, and presses in
 * the mark area drive the mark methods; any change of current row is re-emitted as Click. Picture
 * drags in kPictureDragFormat are checked through DragOverTest and announced later by the queued
 * PicturesDropped. File drops go through Dropper, and only after SetAcceptFiles(true).
 */
#include "marklb.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

namespace glyra {

namespace {

// Draws an item as the topic list always has: the tick in the mark area, the
// name after it.
class MarkDelegate : public QStyledItemDelegate {
public:
    // The delegate is parented to the box, so it is deleted with it; m_box gives the delegate the
    // box's Offset, ItemHeight and style.
    explicit MarkDelegate(TMarkListBox *box) : QStyledItemDelegate(box), m_box(box) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // Every row is the full viewport width and ItemHeight() tall. Because the box uses uniform
        // item sizes, SetItemHeight has to relayout for a new height to show.
        return QSize(m_box->viewport()->width(), m_box->ItemHeight());
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        painter->save();
        painter->fillRect(r, selected ? pal.brush(QPalette::Highlight) : pal.brush(QPalette::Base));
        const QColor fontColor = selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        const int ih = r.height();
        // Only Qt::Checked draws a tick; a partially checked item looks unmarked.
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            painter->setPen(fontColor);
            const int x0 = r.left() + m_box->Offset + 2;
            // Centres an 11-pixel mark area in the row and then drops 3 pixels; for a 13-pixel row
            // y0 is top + 1 + 3 = top + 4.
            const int y0 = r.top() + (ih - 11) / 2 + 3;
            static const int starts[7] = {1, 2, 3, 2, 1, 0, -1};
            // Seven one-pixel columns, each a stroke three pixels tall whose top is shifted by the
            // matching starts entry.
            for (int i = 0; i < 7; ++i)
                painter->drawLine(x0 + i + 1, y0 + starts[i], x0 + i + 1, y0 + starts[i] + 2);
        }
        painter->setPen(fontColor);
        painter->setFont(option.font);
        const QFontMetrics fm(option.font);
        // The name starts past the mark area; with Offset 1 that is left + 13.
        const int x = r.left() + 2 * m_box->Offset + 11;
        const int y = r.top() + (ih - fm.height()) / 2;
        painter->drawText(QRect(x, y, r.right() - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        // The focus frame is drawn only on the selected item, and only while it has focus.
        if (option.state & QStyle::State_HasFocus && selected) {
            QStyleOptionFocusRect focus;
            focus.rect = r;
            focus.state = option.state;
            focus.backgroundColor = pal.color(QPalette::Highlight);
            m_box->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, m_box);
        }
        painter->restore();
    }

    // Marks change by the box's own rules only, never through a check indicator.
    bool editorEvent(QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        // Returning false means the default handling never toggles a check state on click or key.
        return false;
    }

private:
    TMarkListBox *m_box;
};

} // namespace

TMarkListBox::TMarkListBox(QWidget *parent) : QListWidget(parent), Dropper(this)
{
    setItemDelegate(new MarkDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::DropOnly);
    // The box itself refuses drops until SetAcceptFiles(true) turns them on.
    setAcceptDrops(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Programmatic setCurrentRow also emits Click; Fill blocks signals so that refilling emits
    // none.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { Q_EMIT Click(); });
}

void TMarkListBox::SetItemHeight(int height)
{
    m_itemHeight = height;
    // Forces the view to ask the delegate for sizes again.
    doItemsLayout();
}

void TMarkListBox::SetAcceptFiles(bool accept)
{
    // An unchanged setting does nothing.
    if (accept == m_acceptFiles)
        return;
    m_acceptFiles = accept;
    setAcceptDrops(accept);
    // Item views take drag events on the viewport, so both the box and its viewport are switched.
    viewport()->setAcceptDrops(accept);
}

int TMarkListBox::MarkedCount() const
{
    int n = 0;
    // Marked gives a bool, which adds as 0 or 1.
    for (int i = 0; i < count(); ++i)
        n += Marked(i);
    return n;
}

bool TMarkListBox::Marked(int i) const
{
    const QListWidgetItem *it = item(i);
    // An index out of range gives false instead of failing.
    return it && it->checkState() == Qt::Checked;
}

void TMarkListBox::SetMarked(int i, bool marked)
{
    if (QListWidgetItem *it = item(i))
        it->setCheckState(marked ? Qt::Checked : Qt::Unchecked);
}

void TMarkListBox::MarkAll(bool flag)
{
    for (int i = 0; i < count(); ++i)
        SetMarked(i, flag);
}

void TMarkListBox::ToggleMark(int i)
{
    if (QListWidgetItem *it = item(i))
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); // grayed becomes checked
}

void TMarkListBox::Fill(const QStringList &names)
{
    // Clearing and adding would otherwise emit row changes and therefore Click.
    const QSignalBlocker block(this);
    setUpdatesEnabled(false);
    clear();
    for (const QString &name : names) {
        auto *it = new QListWidgetItem(name);
        // Items are selectable and checkable but not editable; the check state holds the mark.
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
        addItem(it);
    }
    setUpdatesEnabled(true);
}

void TMarkListBox::keyPressEvent(QKeyEvent *event)
{
    const int cur = currentRow();
    // The mark keys need a current row; Delete below works without one.
    if (cur >= 0) {
        const bool keypad = event->modifiers() & Qt::KeypadModifier;
        if (event->key() == Qt::Key_Insert) {
            ToggleMark(cur);
            // On the last row the row does not change, so Click is emitted directly instead.
            if (cur < count() - 1)
                setCurrentRow(cur + 1); // fires Click through the row change
            else
                Q_EMIT Click();
            return;
        }
        // The keypad modifier keeps the main keyboard's plus and minus for ordinary handling.
        if (keypad && event->key() == Qt::Key_Plus) {
            MarkAll(true);
            return;
        }
        if (keypad && event->key() == Qt::Key_Minus) {
            MarkAll(false);
            return;
        }
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            ToggleMark(cur);
            return;
        }
    }
    // Delete only reports the key; what gets deleted is decided by whoever listens to DeleteKey.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        Q_EMIT DeleteKey();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TMarkListBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) {
            const QRect r = visualRect(index);
            const int x = int(event->position().x());
            // The mark area is r.height() - 2 pixels wide from Offset; with a 13-pixel row and
            // Offset 1, x from left + 1 up to left + 11 toggles. The base handler still runs
            // afterwards, so the press also selects the row.
            if (x >= r.left() + Offset && x < r.left() + Offset + r.height() - 2)
                ToggleMark(index.row());
        }
    }
    QListWidget::mousePressEvent(event);
}

bool TMarkListBox::acceptsDrag(const QDropEvent *event) const
{
    const QMimeData *data = event->mimeData();
    // Pictures come from this program's own picture list only.
    if (data->hasFormat(QLatin1String(kPictureDragFormat)))
        return event->source() && DragOverTest && DragOverTest(event->position().toPoint());
    // Files are accepted only while file dropping is on and the data holds at least one local
    // file.
    return m_acceptFiles && !FileDropper::LocalFiles(data).isEmpty();
}

void TMarkListBox::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Enter is accepted for any picture drag, so that moves over the list are tested.
    if (data->hasFormat(QLatin1String(kPictureDragFormat))
        || (m_acceptFiles && !FileDropper::LocalFiles(data).isEmpty()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMarkListBox::dragMoveEvent(QDragMoveEvent *event)
{
    // The test is repeated on every move, so a picture drag may be refused over some points and
    // accepted over others.
    if (acceptsDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TMarkListBox::dropEvent(QDropEvent *event)
{
    const QPoint point = event->position().toPoint();
    const QMimeData *data = event->mimeData();
    if (data->hasFormat(QLatin1String(kPictureDragFormat))) {
        if (acceptsDrag(event)) {
            // A picture drop is always reported to the source as a move.
            event->setDropAction(Qt::MoveAction);
            event->accept();
            // Like files, the move is asked about after the drop has returned.
            QMetaObject::invokeMethod(this, [this, point] { Q_EMIT PicturesDropped(point); }, Qt::QueuedConnection);
        } else {
            event->ignore();
        }
        return;
    }
    // A file drop that Dropper does not take is refused.
    if (!m_acceptFiles || !Dropper.Drop(event, point))
        event->ignore();
}

} // namespace glyra
