#pragma once
// File drops from a file manager, delivered after the drop event has returned,
// so the handler may show modal boxes without holding up the drag's source.
#include <QObject>
#include <QPoint>
#include <QStringList>

class QDropEvent;
class QMimeData;

namespace glyra {

// The private drag format of pictures dragged out of the picture list.
inline constexpr char kPictureDragFormat[] = "application/x-glyra-pictures";

class FileDropper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The local files a drag carries, in its order; empty when it carries none.
    static QStringList LocalFiles(const QMimeData *data);
    // Keeps the point and the files, and posts the delivery. False when the
    // event carries no local file.
    bool Drop(QDropEvent *event, QPoint clientPoint);

    QStringList DroppedFiles;
    QPoint DropPoint;

Q_SIGNALS:
    void DropFiles(QPoint point, const QStringList &files);

private:
    void deliver();
};

} // namespace glyra
