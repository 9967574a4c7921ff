#pragma once
// The search on its own thread (with its workers). It reaches its owner only
// by running UpdateTree and SearchFinished in the owner's thread, and by
// QThread::finished, the end-of-thread event; the thread then frees itself.
// With soAutoUpdate the search does not wait for UpdateTree: files that
// complete meanwhile are handed over together.
//
// The owner's thread must keep running its event loop while the search runs.
// The owner keeps a QPointer to the thread; deleting it from the owner's
// thread stops the search and waits until the thread and its workers have
// ended, dropping whatever was still to be handed over: the view is not
// called again. That is how an owner that goes away (and the library with
// it) makes sure no thread outlives it.
#include "trovix/bufsrch.h"

#include <QThread>

namespace trovix {

class TSearchThread final : public QThread {
public:
    // Copies the request and starts at once. view must outlive the thread.
    TSearchThread(const TSearchInfo &info, TSearchResultView &view, toolbox::ide::TIToolServices *toolServices,
                  const toolbox::Clock &clock = toolbox::systemClock(), QObject *parent = nullptr);
    ~TSearchThread() override;

    // Asks the search to stop; it ends within a few lines of text.
    void Terminate() { Engine.Terminate(); }
    bool Terminated() const { return Engine.Terminated(); }

protected:
    void run() override;

private:
    TSearchEngine Engine;
    std::atomic<bool> OwnerGone{false};
};

} // namespace trovix
