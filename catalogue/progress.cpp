/*
 * Builds a progress window that the user cannot dismiss. TProgressForm refuses both closing and
 * Escape. TProgressManager disables every other visible, enabled top-level window when shown and
 * restores them in its destructor. TProgressSink creates a manager on Start, steps it on Advance
 * and destroys it on Finish, running pending events each time so that the window repaints.
 */
#include "progress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace glyra {

TProgressForm::TProgressForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgressForm"));
    // A dialog frame without any border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(221, 69);
    TextLabel = new QLabel(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setGeometry(4, 14, 213, 15);
    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(4, 30, 213, 16);
    Bar->setTextVisible(false);
    // The window is centred on the primary screen's available area.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TProgressForm::closeEvent(QCloseEvent *event) { event->ignore(); }

void TProgressForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

TProgressManager::TProgressManager(const QString &caption, int maximum, int minimum, const QString &text)
    : Form(std::make_unique<TProgressForm>())
{
    Form->setWindowTitle(caption);
    Form->TextLabel->setText(text);
    // qMax keeps the range valid: a maximum below the minimum gives an empty range at the minimum.
    Form->Bar->setRange(minimum, qMax(minimum, maximum));
    Form->Bar->setValue(minimum);
}

TProgressManager::~TProgressManager()
{
    Form->hide();
    // QPointer skips windows destroyed while the progress showed.
    for (const QPointer<QWidget> &w : DisabledWindows)
        if (w)
            w->setEnabled(true);
    if (ActiveWindow)
        ActiveWindow->activateWindow();
}

void TProgressManager::ShowProgress()
{
    ActiveWindow = QApplication::activeWindow();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Windows already disabled are left out, so the destructor does not enable windows that
        // were disabled before.
        if (w == Form.get() || !w->isVisible() || !w->isEnabled())
            continue;
        w->setEnabled(false);
        DisabledWindows.emplace_back(w);
    }
    Form->show();
}

// Steps past the maximum stay at the maximum.
void TProgressManager::StepIt() { Form->Bar->setValue(qMin(Form->Bar->value() + 1, Form->Bar->maximum())); }

void TProgressSink::Start(int maximum)
{
    m_manager = std::make_unique<TProgressManager>(m_caption, maximum, 0, m_text);
    m_manager->ShowProgress();
    QCoreApplication::processEvents();
}

void TProgressSink::Advance()
{
    if (m_manager)
        m_manager->StepIt();
    QCoreApplication::processEvents();
}

// Resetting runs the manager's destructor, which re-enables the windows.
void TProgressSink::Finish() { m_manager.reset(); }

} // namespace glyra
