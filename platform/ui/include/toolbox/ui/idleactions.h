#pragma once
// Update handlers of actions, run when the application is idle: after input
// and other events that can change what a command may do, the handlers run
// once the event queue has drained, merged into one pass.
#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

class QAction;

namespace toolbox::ui {

class IdleActionUpdates : public QObject {
public:
    explicit IdleActionUpdates(QObject *parent = nullptr);
    ~IdleActionUpdates() override;

    void add(QAction *action, std::function<void(QAction *)> update);
    // Asks for one pass when the application is next idle.
    void schedule();
    // Runs every handler now (tests, and before a menu pops up).
    void updateNow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QAction *action;
        std::function<void(QAction *)> update;
    };
    std::vector<Entry> m_entries;
    QTimer m_timer;
    bool m_running = false;
};

} // namespace toolbox::ui
