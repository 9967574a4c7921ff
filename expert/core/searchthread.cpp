#include "trovix/searchthread.h"

#include <QCoreApplication>

namespace trovix {

TSearchThread::TSearchThread(const TSearchInfo &info, TSearchResultView &view,
                             toolbox::ide::TIToolServices *toolServices, const toolbox::Clock &clock, QObject *parent)
    : QThread(parent), Engine(info, view, toolServices, clock)
{
    // This object lives in the owner's thread, so a blocking queued call on it
    // runs there while the search thread waits.
    Engine.Synchronize = [this](const std::function<void()> &fn) {
        QMetaObject::invokeMethod(
            this,
            [this, &fn] {
                if (!OwnerGone.load())
                    fn();
            },
            Qt::BlockingQueuedConnection);
    };
    Engine.Post = [this](std::function<void()> fn) {
        QMetaObject::invokeMethod(
            this,
            [this, fn = std::move(fn)] {
                if (!OwnerGone.load())
                    fn();
            },
            Qt::QueuedConnection);
    };
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

TSearchThread::~TSearchThread()
{
    OwnerGone.store(true);
    Engine.Terminate();
    // The search may be waiting for a call into this thread; deliver those
    // calls (they do nothing now) until it has ended.
    while (!wait(5))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TSearchThread::run()
{
    Engine.Execute();
}

} // namespace trovix
