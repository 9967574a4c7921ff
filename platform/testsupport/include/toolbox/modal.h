#pragma once
// Driving a modal dialog from a test. The step runs once the dialog is up;
// if it leaves the dialog open (a failed ASSERT returns early), the dialog is
// closed, so that a fault fails the test at once instead of hanging it in the
// dialog's event loop until the test's timeout.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace toolbox::testing {

inline void closeModal(QWidget *w)
{
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}

// Runs `step` on the next modal window, which must be a `Dialog`. The window
// is looked for every 10 ms for up to five seconds.
template <class Dialog = QWidget> void whenModal(std::function<void(Dialog &)> step, int attemptsLeft = 500)
{
    QTimer::singleShot(attemptsLeft == 500 ? 0 : 10, [step, attemptsLeft] {
        QWidget *top = QApplication::activeModalWidget();
        if (!top) {
            if (attemptsLeft > 0)
                whenModal<Dialog>(step, attemptsLeft - 1);
            else
                ADD_FAILURE() << "No modal window was shown";
            return;
        }
        const QPointer<QWidget> guard(top);
        auto *dialog = dynamic_cast<Dialog *>(top);
        if (!dialog) {
            ADD_FAILURE() << "The modal window is a " << top->metaObject()->className();
            closeModal(top);
            return;
        }
        step(*dialog);
        if (guard && guard->isVisible())
            closeModal(guard);
    });
}

} // namespace toolbox::testing
