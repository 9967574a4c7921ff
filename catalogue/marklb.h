#pragma once
// The topic list: a list box whose items carry a mark (a tick), with the mark
// keys, and file dropping.
#include "filedrop.h"

#include <QListWidget>

#include <functional>

namespace glyra {

class TMarkListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TMarkListBox(QWidget *parent = nullptr);

    int Offset = 1; // left margin of the mark area, pixels
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);

    bool AcceptFiles() const { return m_acceptFiles; }
    void SetAcceptFiles(bool accept);
    FileDropper Dropper;

    int MarkedCount() const;
    bool Marked(int i) const;
    void SetMarked(int i, bool marked);
    void MarkAll(bool flag);
    void ToggleMark(int i);
    // Adds the names in one go, without marks.
    void Fill(const QStringList &names);

    // Decides whether a picture drag may drop at a point of the viewport.
    std::function<bool(QPoint)> DragOverTest;

Q_SIGNALS:
    void Click();                        // the current item was chosen by the user
    void PicturesDropped(QPoint point);  // a picture drag ended on the list
    void DeleteKey();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsDrag(const QDropEvent *event) const;
    int m_itemHeight = 13;
    bool m_acceptFiles = false;
};

} // namespace glyra
