#pragma once
// The picture list: thumbnails (32 x 32 and 16 x 16) or a list of names, for
// thousands of items. Thumbnails of pictures in the data file are decoded
// lazily off the user-interface thread, the visible ones first; their image
// index stays the item's identity through moves and deletions.
#include "filedrop.h"
#include "glyra/picture.h"

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace glyra {

enum class TViewStyle { LargeIcons = 0, SmallIcons = 1, List = 2 };

class TBmpListView;

class TBmpListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TBmpListModel(TBmpListView *view);
    ~TBmpListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    friend class TBmpListView;
    struct Item {
        QString caption;
        int imageIndex = -1;
    };
    enum class ThumbState : uint8_t { None, Queued, Running, Ready, Failed };
    // One entry per image index: the two thumbnails and where the picture is.
    struct Image {
        QPixmap large, small;
        int32_t offset = 0; // record in the data file; 0: pixels were given
        ThumbState state = ThumbState::None;
    };

    void request(int imageIndex) const;
    void pump();
    void delivered(quint64 generation, int imageIndex, QImage large, QImage small, bool ok);
    void stopWork();
    int rowOfImage(int imageIndex) const;

    TBmpListView *m_view;
    std::vector<Item> m_items;
    std::vector<Image> m_images;
    std::string m_dataFile;
    QColor m_background;
    QPixmap m_blankLarge, m_blankSmall;
    quint64 m_generation = 0;
    std::vector<int> m_queue; // image indexes in item order, waiting for a worker
    size_t m_queueHead = 0;
    mutable std::vector<int> m_urgent; // image indexes just painted without a thumbnail
    std::vector<int> m_rowOf;          // row of each image index, -1 once deleted
    int m_running = 0;
    int m_done = 0;   // thumbnails finished since the last clear
    int m_wanted = 0; // thumbnails to be decoded from the data file
    bool m_paused = false;
    QThreadPool m_pool;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

class TBmpListView : public QListView {
    Q_OBJECT
public:
    explicit TBmpListView(QWidget *parent = nullptr);
    ~TBmpListView() override;

    TBmpListModel *Model() const { return m_model; }

    bool AcceptFiles() const { return m_acceptFiles; }
    void SetAcceptFiles(bool accept);
    FileDropper Dropper;

    void SetViewStyle(TViewStyle style);
    TViewStyle ViewStyle() const { return m_style; }
    // The view's colour, also the thumbnails' background.
    QColor Color() const;

    // Items whose thumbnails are decoded lazily from the records at these offsets.
    void SetDataFile(const std::string &path);
    void AddItems(const QStringList &names, const std::vector<int32_t> &offsets);
    // An item with a picture at hand: its thumbnails are made at once.
    void AddPicture(const QString &name, const TGlyraPicture &picture);
    void AddBitmapItem(const QString &name, const QImage &bitmap);
    void ClearPictures();

    int ItemCount() const { return int(m_model->m_items.size()); }
    QString Caption(int row) const { return m_model->m_items.at(size_t(row)).caption; }
    void SetCaption(int row, const QString &caption);
    int ImageIndex(int row) const { return m_model->m_items.at(size_t(row)).imageIndex; }
    // The thumbnail of an image index (null until it is decoded).
    QPixmap LargeImage(int imageIndex) const;
    QPixmap SmallImage(int imageIndex) const;
    // The record an image index shows; after compaction the offsets change.
    void SetImageOffset(int imageIndex, int32_t offset);

    // Swaps captions and image indexes of two items.
    void SwapItems(int a, int b);
    void DeleteItem(int row);

    void SelectAll();
    void DeselectAll();
    int SelectedIndex() const;
    QList<int> SelectedRows() const; // ascending
    void SelectOnly(int row);
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    void CancelEdit();

    // Waits for the decoding under way and holds further work until Resume,
    // so the data file can be replaced.
    void PauseThumbnails();
    void ResumeThumbnails();
    // Thumbnails decoded so far and to be decoded in all (tests, progress).
    int ThumbnailsDone() const { return m_model->m_done; }
    int ThumbnailsWanted() const { return m_model->m_wanted; }
    bool ThumbnailsBusy() const;
    bool IsRowVisible(int row) const;

Q_SIGNALS:
    void Edited(int row, const QString &caption);
    void SelectionChange();
    void DeleteKey();
    // done of total thumbnails decoded; busy is false once all are done.
    void ThumbnailProgress(int done, int total, bool busy);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class TBmpListModel;
    TBmpListModel *m_model;
    TViewStyle m_style = TViewStyle::LargeIcons;
    bool m_acceptFiles = false;
};

} // namespace glyra
