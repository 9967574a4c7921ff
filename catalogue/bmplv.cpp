/*
 * Shows the catalogue's pictures in a list view, backed by a model that decodes thumbnails lazily
 * on a small thread pool. AddItems records each picture's data-file offset and queues it. pump
 * starts as many decodes as the pool has threads, taking rows that were just painted first and
 * then the queue in order. Each worker posts its result back to delivered on the GUI thread, which
 * stores the pixmaps, emits dataChanged and calls pump again. ClearPictures raises a generation
 * counter so that late results are dropped. m_items maps rows to image indexes and m_rowOf maps
 * them back, and SwapItems and DeleteItem keep the two in step.
 */
#include "bmplv.h"

#include "glyra/datafile.h"
#include "glyra/graphic.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace glyra {

namespace {

// One cell size for every item, and a caption editor that selects the name
// without its extension.
class BmpDelegate : public QStyledItemDelegate {
public:
    explicit BmpDelegate(TBmpListView *view) : QStyledItemDelegate(view), m_view(view) {}

    // Every cell reports the grid size, which fits with setUniformItemSizes in the view.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return m_view->gridSize(); }

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_view->ViewStyle() == TViewStyle::LargeIcons)
            option->textElideMode = Qt::ElideRight;
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Captions are limited to 255 characters while editing.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setMaxLength(255);
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        QStyledItemDelegate::setEditorData(editor, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            const QString text = line->text();
            const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
            // Selects the name up to its last dot: in "arrow.bmp" the dot is at 5, so "arrow" is
            // selected. With no dot, or a dot at position 0, the whole text is selected.
            line->setSelection(0, dot > 0 ? int(dot) : int(text.size()));
        }
    }

private:
    TBmpListView *m_view;
};

// A square filled with the view's background colour. It stands in for a thumbnail that has not
// been decoded yet.
QPixmap blankPixmap(int size, QColor color)
{
    QPixmap p(size, size);
    p.fill(color);
    return p;
}

} // namespace

TBmpListModel::TBmpListModel(TBmpListView *view) : QAbstractListModel(view), m_view(view)
{
    // One core decodes while the other keeps the window responsive.
    m_pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, 2));
}

// clear drops tasks that have not started and waitForDone blocks until running ones finish, so no
// worker outlives the model.
TBmpListModel::~TBmpListModel() { stopWork(); }

void TBmpListModel::stopWork()
{
    m_pool.clear();
    m_pool.waitForDone();
}

// The model is a flat list, so a valid parent has no children.
int TBmpListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_items.size()); }

QVariant TBmpListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return QVariant();
    const Item &item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return item.caption;
    case Qt::DecorationRole: {
        const bool large = m_view->ViewStyle() == TViewStyle::LargeIcons;
        if (item.imageIndex >= 0 && item.imageIndex < int(m_images.size())) {
            const Image &image = m_images[size_t(item.imageIndex)];
            if (image.state == ThumbState::Ready)
                return large ? image.large : image.small;
            // Painted now: decode it before the others that wait.
            request(item.imageIndex);
        }
        // The cell keeps its layout until the thumbnail comes.
        return large ? m_blankLarge : m_blankSmall;
    }
    case Qt::ToolTipRole:
        return item.caption;
    default:
        return QVariant();
    }
}

bool TBmpListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const QString text = value.toString();
    // If the caption is unchanged, nothing is emitted and false is returned.
    if (text == m_items[size_t(index.row())].caption)
        return false;
    // The window names the picture; SetCaption then shows it.
    Q_EMIT m_view->Edited(index.row(), text);
    // The stored caption is not changed here; it changes only when SetCaption is called.
    return true;
}

Qt::ItemFlags TBmpListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
}

QStringList TBmpListModel::mimeTypes() const { return {QString::fromLatin1(kPictureDragFormat)}; }

QMimeData *TBmpListModel::mimeData(const QModelIndexList &indexes) const
{
    // The drag payload is the row numbers as decimal text, each followed by a space: rows 3 and 7
    // become "3 7 ".
    auto *data = new QMimeData;
    QByteArray rows;
    for (const QModelIndex &i : indexes)
        rows += QByteArray::number(i.row()) + ' ';
    data->setData(QString::fromLatin1(kPictureDragFormat), rows);
    return data;
}

// Called from the const data(), hence the casts. Only queued images with a nonzero offset are
// pushed. The same index can be pushed more than once, and each push posts another pump.
void TBmpListModel::request(int imageIndex) const
{
    Image &image = const_cast<Image &>(m_images[size_t(imageIndex)]);
    if (image.state != ThumbState::Queued || image.offset == 0)
        return;
    m_urgent.push_back(imageIndex);
    QMetaObject::invokeMethod(const_cast<TBmpListModel *>(this), &TBmpListModel::pump, Qt::QueuedConnection);
}

void TBmpListModel::pump()
{
    // The limit is the pool size chosen in the constructor, so one or two decodes run at a time.
    const int limit = m_pool.maxThreadCount();
    while (!m_paused && m_running < limit) {
        int next = -1;
        // Painted items first (the latest painted on top), then the rest in order.
        while (!m_urgent.empty() && next < 0) {
            // Urgent entries are taken last-in, first-out. Entries that are no longer queued, or
            // whose row is now off screen, are dropped here but stay in the main queue.
            const int i = m_urgent.back();
            m_urgent.pop_back();
            if (m_images[size_t(i)].state == ThumbState::Queued && m_view->IsRowVisible(rowOfImage(i)))
                next = i;
        }
        // m_queueHead only moves forward, and the queue shrinks only on a clear. Entries already
        // running, ready or failed are skipped.
        while (m_queueHead < m_queue.size() && next < 0) {
            const int i = m_queue[m_queueHead++];
            if (m_images[size_t(i)].state == ThumbState::Queued)
                next = i;
        }
        if (next < 0)
            break;
        Image &image = m_images[size_t(next)];
        image.state = ThumbState::Running;
        ++m_running;
        // The path, offset and colour are copied by value, so the worker thread does not read the
        // model's members; it uses this only to post back.
        const quint64 generation = m_generation;
        const std::string path = m_dataFile;
        const int32_t offset = image.offset;
        const QColor background = m_background;
        m_pool.start([this, generation, path, offset, background, next] {
            QImage large, small;
            bool ok = true;
            try {
                TGlyraPicture picture;
                picture.LoadFromDataFile(path, offset);
                const TGraphic graphic(picture);
                large = GraphicThumbnail(graphic, 32, background);
                small = GraphicThumbnail(graphic, 16, background);
            } catch (const std::exception &) {
                ok = false; // the preview reports the error when the picture is chosen
            }
            // The queued invoke runs delivered on the model's thread, so the pixmaps and state are
            // changed only on the GUI thread.
            QMetaObject::invokeMethod(
                this, [=, this] { delivered(generation, next, large, small, ok); }, Qt::QueuedConnection);
        });
    }
    // Busy means a decode is running or the queue still has entries. Progress is reported as done
    // against wanted.
    const bool busy = m_running > 0 || m_queueHead < m_queue.size();
    Q_EMIT m_view->ThumbnailProgress(m_done, m_wanted, busy);
}

void TBmpListModel::delivered(quint64 generation, int imageIndex, QImage large, QImage small, bool ok)
{
    // Stale results are ignored before the counters are touched, because ClearPictures has already
    // reset them.
    if (generation != m_generation)
        return;
    --m_running;
    // Failed decodes count as done as well, so m_done can reach m_wanted.
    ++m_done;
    Image &image = m_images[size_t(imageIndex)];
    if (ok) {
        image.large = QPixmap::fromImage(large);
        image.small = QPixmap::fromImage(small);
        image.state = ThumbState::Ready;
        const int row = rowOfImage(imageIndex);
        // An image whose row was deleted has row -1 and causes no repaint.
        if (row >= 0) {
            const QModelIndex i = index(row);
            Q_EMIT dataChanged(i, i, {Qt::DecorationRole});
        }
    } else {
        image.state = ThumbState::Failed;
    }
    // Fills the pool slot that this result just freed.
    pump();
}

int TBmpListModel::rowOfImage(int imageIndex) const
{
    if (imageIndex < int(m_rowOf.size()))
        return m_rowOf[size_t(imageIndex)];
    return -1;
}

// ---------------------------------------------------------------------------

TBmpListView::TBmpListView(QWidget *parent) : QListView(parent), Dropper(this), m_model(new TBmpListModel(this))
{
    setModel(m_model);
    setItemDelegate(new BmpDelegate(this));
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::MoveAction);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(false);
    // The selection stays visible while another control has the focus, and
    // the view has the button-face colour.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    setPalette(pal);
    // The model uses the view's base colour, now the button colour, for thumbnail backgrounds and
    // blanks, so this must come after setPalette.
    m_model->m_background = Color();
    m_model->m_blankLarge = blankPixmap(32, Color());
    m_model->m_blankSmall = blankPixmap(16, Color());
    SetViewStyle(TViewStyle::LargeIcons);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { Q_EMIT SelectionChange(); });
}

// Stops the decodes before the view's own members are destroyed; the model's destructor would do
// the same only later.
TBmpListView::~TBmpListView() { m_model->stopWork(); }

QColor TBmpListView::Color() const { return palette().color(QPalette::Base); }

// Does nothing when the setting is unchanged. Both the widget and its viewport are set, because
// drops land on the viewport.
void TBmpListView::SetAcceptFiles(bool accept)
{
    if (accept == m_acceptFiles)
        return;
    m_acceptFiles = accept;
    setAcceptDrops(accept);
    viewport()->setAcceptDrops(accept);
}

void TBmpListView::SetViewStyle(TViewStyle style)
{
    m_style = style;
    const QFontMetrics fm(font());
    switch (style) {
    case TViewStyle::LargeIcons:
        setViewMode(QListView::IconMode);
        setMovement(QListView::Static);
        setFlow(QListView::LeftToRight);
        setWrapping(true);
        setWordWrap(true);
        setIconSize(QSize(32, 32));
        // The cell is at least 76 pixels or 12 average characters wide. Its height is the 32-pixel
        // icon, 6 pixels, two text lines and 4 pixels; with a 13-pixel font that is 32+6+26+4 =
        // 68.
        setGridSize(QSize(qMax(76, fm.averageCharWidth() * 12), 32 + 6 + 2 * fm.height() + 4));
        break;
    case TViewStyle::SmallIcons:
    case TViewStyle::List:
        setViewMode(QListView::ListMode);
        setMovement(QListView::Static);
        // Small icons fill rows, the list fills columns.
        setFlow(style == TViewStyle::SmallIcons ? QListView::LeftToRight : QListView::TopToBottom);
        setWrapping(true);
        setWordWrap(false);
        setIconSize(QSize(16, 16));
        // The cell is at least 150 pixels or 24 average characters wide, and at least 18 pixels or
        // the font height plus 4 tall.
        setGridSize(QSize(qMax(150, fm.averageCharWidth() * 24), qMax(18, fm.height() + 4)));
        break;
    }
    // The drag mode is set again after the view mode switch.
    setDragDropMode(QAbstractItemView::DragOnly);
    doItemsLayout();
}

void TBmpListView::SetDataFile(const std::string &path) { m_model->m_dataFile = path; }

// names and offsets are parallel, so offsets needs at least names.size() entries. An offset of 0
// marks an item as failed, and it is not counted in m_wanted.
void TBmpListView::AddItems(const QStringList &names, const std::vector<int32_t> &offsets)
{
    TBmpListModel &m = *m_model;
    const int first = int(m.m_items.size());
    const int n = int(names.size());
    if (n == 0)
        return;
    m.beginInsertRows(QModelIndex(), first, first + n - 1);
    m.m_items.reserve(m.m_items.size() + size_t(n));
    for (int i = 0; i < n; ++i) {
        const int imageIndex = int(m.m_images.size());
        TBmpListModel::Image image;
        image.offset = offsets[size_t(i)];
        if (image.offset != 0) {
            image.state = TBmpListModel::ThumbState::Queued;
            m.m_queue.push_back(imageIndex);
            ++m.m_wanted;
        } else {
            image.state = TBmpListModel::ThumbState::Failed; // no record: nothing to show
        }
        m.m_images.push_back(std::move(image));
        // m_rowOf grows together with m_images, and new slots start at -1.
        m.m_rowOf.resize(m.m_images.size(), -1);
        m.m_rowOf[size_t(imageIndex)] = first + i;
        m.m_items.push_back({names[i], imageIndex});
    }
    m.endInsertRows();
    // Queued, so decoding starts from the event loop after the caller returns.
    QMetaObject::invokeMethod(m_model, &TBmpListModel::pump, Qt::QueuedConnection);
}

// Transparent pictures are first drawn onto the view's background colour.
void TBmpListView::AddPicture(const QString &name, const TGlyraPicture &picture)
{
    const TGraphic graphic(picture);
    AddBitmapItem(name, graphic.Transparent() ? DrawOnBackground(graphic, Color()) : graphic.Image());
}

// Both thumbnails are made at once on the calling thread, so the item is ready at once and never
// enters the queue or the progress counts.
void TBmpListView::AddBitmapItem(const QString &name, const QImage &bitmap)
{
    TBmpListModel &m = *m_model;
    const int row = int(m.m_items.size());
    TBmpListModel::Image image;
    image.large = QPixmap::fromImage(MakeThumbnail(bitmap, 32, Color()));
    image.small = QPixmap::fromImage(MakeThumbnail(bitmap, 16, Color()));
    image.state = TBmpListModel::ThumbState::Ready;
    const int imageIndex = int(m.m_images.size());
    m.beginInsertRows(QModelIndex(), row, row);
    m.m_images.push_back(std::move(image));
    m.m_rowOf.resize(m.m_images.size(), -1);
    m.m_rowOf[size_t(imageIndex)] = row;
    m.m_items.push_back({name, imageIndex});
    m.endInsertRows();
}

void TBmpListView::ClearPictures()
{
    TBmpListModel &m = *m_model;
    m.beginResetModel();
    m.m_items.clear();
    m.m_images.clear();
    m.m_rowOf.clear();
    m.m_queue.clear();
    m.m_queueHead = 0;
    m.m_urgent.clear();
    ++m.m_generation; // results of the old list are dropped when they arrive
    // clear drops tasks that have not started; tasks still running finish later and are discarded
    // by the generation check. Because of that check, resetting m_running here is not undone by
    // their deliveries.
    m.m_pool.clear();
    m.m_running = 0;
    m.m_done = 0;
    m.m_wanted = 0;
    m.endResetModel();
}

void TBmpListView::SetCaption(int row, const QString &caption)
{
    // at() throws for a row that does not exist.
    m_model->m_items.at(size_t(row)).caption = caption;
    const QModelIndex i = m_model->index(row);
    Q_EMIT m_model->dataChanged(i, i, {Qt::DisplayRole});
}

QPixmap TBmpListView::LargeImage(int imageIndex) const
{
    const auto &images = m_model->m_images;
    // Returns an empty pixmap for an index out of range.
    return imageIndex >= 0 && imageIndex < int(images.size()) ? images[size_t(imageIndex)].large : QPixmap();
}

QPixmap TBmpListView::SmallImage(int imageIndex) const
{
    const auto &images = m_model->m_images;
    return imageIndex >= 0 && imageIndex < int(images.size()) ? images[size_t(imageIndex)].small : QPixmap();
}

// Only the offset is stored. The state is not changed, so an image marked failed because its
// offset was 0 stays failed.
void TBmpListView::SetImageOffset(int imageIndex, int32_t offset)
{
    if (imageIndex >= 0 && imageIndex < int(m_model->m_images.size()))
        m_model->m_images[size_t(imageIndex)].offset = offset;
}

void TBmpListView::SwapItems(int a, int b)
{
    auto &items = m_model->m_items;
    std::swap(items.at(size_t(a)).caption, items.at(size_t(b)).caption);
    std::swap(items[size_t(a)].imageIndex, items[size_t(b)].imageIndex);
    m_model->m_rowOf[size_t(items[size_t(a)].imageIndex)] = a;
    m_model->m_rowOf[size_t(items[size_t(b)].imageIndex)] = b;
    // Every row between a and b is reported as changed, not only the two that were swapped.
    Q_EMIT m_model->dataChanged(m_model->index(qMin(a, b)), m_model->index(qMax(a, b)));
}

void TBmpListView::DeleteItem(int row)
{
    TBmpListModel &m = *m_model;
    m.beginRemoveRows(QModelIndex(), row, row);
    const int imageIndex = m.m_items.at(size_t(row)).imageIndex;
    m.m_items.erase(m.m_items.begin() + row);
    // The image stays until the next clear; it no longer has a row.
    m.m_rowOf[size_t(imageIndex)] = -1;
    // Every row after the deleted one moves up by one, so each of their images gets its new row.
    for (size_t r = size_t(row); r < m.m_items.size(); ++r)
        m.m_rowOf[size_t(m.m_items[r].imageIndex)] = int(r);
    m.endRemoveRows();
}

void TBmpListView::SelectAll() { selectAll(); }

void TBmpListView::DeselectAll() { selectionModel()->clearSelection(); }

int TBmpListView::SelectedIndex() const
{
    const QList<int> rows = SelectedRows();
    // The lowest selected row, or -1 when nothing is selected.
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> TBmpListView::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TBmpListView::SelectOnly(int row)
{
    const QModelIndex i = m_model->index(row);
    // Makes the row current and the only selected row, then scrolls it into view.
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

void TBmpListView::CancelEdit()
{
    if (!IsEditing())
        return;
    // The caption editor is the line edit the delegate put on the viewport.
    if (auto *editor = viewport()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// No new decodes start; the call blocks until running ones finish, but their results still arrive
// later through the event loop.
void TBmpListView::PauseThumbnails()
{
    m_model->m_paused = true;
    m_model->m_pool.waitForDone();
}

void TBmpListView::ResumeThumbnails()
{
    m_model->m_paused = false;
    QMetaObject::invokeMethod(m_model, &TBmpListModel::pump, Qt::QueuedConnection);
}

bool TBmpListView::ThumbnailsBusy() const
{
    // The same test as pump uses for its busy flag.
    return m_model->m_running > 0 || m_model->m_queueHead < m_model->m_queue.size();
}

bool TBmpListView::IsRowVisible(int row) const
{
    if (row < 0)
        return false;
    // A row counts as visible when any part of its cell overlaps the viewport.
    return viewport()->rect().intersects(visualRect(m_model->index(row)));
}

void TBmpListView::keyPressEvent(QKeyEvent *event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Delete with no modifier other than keypad emits DeleteKey; Shift+Delete and other
    // combinations go to QListView.
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & ~Qt::KeypadModifier)) {
        Q_EMIT DeleteKey();
        return;
    }
    // Only the keypad plus and minus keys select or deselect all; the main keyboard's plus and
    // minus go to QListView.
    if (keypad && event->key() == Qt::Key_Plus) {
        SelectAll();
        return;
    }
    if (keypad && event->key() == Qt::Key_Minus) {
        DeselectAll();
        return;
    }
    QListView::keyPressEvent(event);
}

void TBmpListView::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only while files are accepted and the drag carries at least one local
    // file.
    if (m_acceptFiles && !FileDropper::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TBmpListView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_acceptFiles && !FileDropper::LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TBmpListView::dropEvent(QDropEvent *event)
{
    // The drop is ignored when files are not accepted or when Dropper.Drop returns false.
    if (!m_acceptFiles || !Dropper.Drop(event, event->position().toPoint()))
        event->ignore();
}

} // namespace glyra
