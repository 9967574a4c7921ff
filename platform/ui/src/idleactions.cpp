/*
 * Keeps registered QActions up to date by running each one's update callback once per idle pass,
 * not once per trigger. New registrations, clipboard changes and selected user-input events seen
 * by an application-wide event filter all call schedule. schedule starts one zero-interval
 * single-shot timer, and its timeout runs updateNow. Entries are removed when their action is
 * destroyed.
 */
#include "toolbox/ui/idleactions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QPointer>

namespace toolbox::ui {

IdleActionUpdates::IdleActionUpdates(QObject *parent) : QObject(parent)
{
    // A zero-interval single shot fires once the queue holds nothing more urgent.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &IdleActionUpdates::updateNow);
    if (qApp) {
        qApp->installEventFilter(this);
        if (QClipboard *cb = QGuiApplication::clipboard())
            connect(cb, &QClipboard::dataChanged, this, &IdleActionUpdates::schedule);
    }
}

IdleActionUpdates::~IdleActionUpdates()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void IdleActionUpdates::add(QAction *action, std::function<void(QAction *)> update)
{
    m_entries.push_back({action, std::move(update)});
    // Removes every entry for the destroyed action, so updateNow never passes a dead pointer.
    connect(action, &QObject::destroyed, this, [this, action] {
        std::erase_if(m_entries, [action](const Entry &e) { return e.action == action; });
    });
    schedule();
}

void IdleActionUpdates::schedule()
{
    // While a pass is pending, further requests merge into that one timer shot.
    if (!m_timer.isActive())
        m_timer.start();
}

void IdleActionUpdates::updateNow()
{
    // A nested call during a pass returns at once, so no callback runs re-entrantly.
    if (m_running)
        return;
    m_running = true;
    const auto entries = m_entries; // a handler may add or remove actions
    for (const Entry &e : entries)
        e.update(e.action);
    m_running = false;
}

bool IdleActionUpdates::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Shortcut:
    case QEvent::Drop:
        schedule();
        break;
    default:
        break;
    }
    // The filter only observes and never consumes an event.
    return QObject::eventFilter(watched, event);
}

} // namespace toolbox::ui
