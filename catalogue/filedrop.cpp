/*
 * Takes the local files from a drop, keeps them with the drop point and emits DropFiles from a
 * queued call after the drop event has returned.
 */
#include "filedrop.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace glyra {

QStringList FileDropper::LocalFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

bool FileDropper::Drop(QDropEvent *event, QPoint clientPoint)
{
    QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty())
        return false;
    DropPoint = clientPoint;
    DroppedFiles = std::move(files);
    event->acceptProposedAction();
    QMetaObject::invokeMethod(this, &FileDropper::deliver, Qt::QueuedConnection);
    return true;
}

// The members are read at delivery, so a second drop before it runs replaces the first one's files
// and point.
void FileDropper::deliver() { Q_EMIT DropFiles(DropPoint, DroppedFiles); }

} // namespace glyra
