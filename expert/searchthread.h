#pragma once
// The search on its own thread. It reaches its owner only by running
// UpdateTree and SearchFinished in the owner's thread while it waits, and by
// QThread::finished, the end-of-thread event; the thread then frees itself.
//
// The owner's thread must keep running its event loop while the search runs.
// Deleting the thread before it ends stops the search and drops whatever it
// still wanted to hand over; the view is not called again.
#include "bufsrch.h"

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
