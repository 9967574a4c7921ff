#include "searchthread.h"

namespace trovix {

TSearchThread::TSearchThread(const TSearchInfo &info, TSearchResultView &view,
                             toolbox::ide::TIToolServices *toolServices, const toolbox::Clock &clock, QObject *parent)
    : QThread(parent), Engine(info, view, toolServices, clock)
{
    // This object lives in the owner's thread, so a blocking queued call on it
    // runs there while the search thread waits.
    Engine.Synchronize = [this](const std::function<void()> &fn) {
        QMetaObject::invokeMethod(this, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
    };
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    start();
}

TSearchThread::~TSearchThread()
{
    Engine.Terminate();
    wait();
}

void TSearchThread::run()
{
    Engine.Execute();
}

} // namespace trovix
