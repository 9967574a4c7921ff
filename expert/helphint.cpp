#include "helphint.h"

#include "toolbox/ui/screenfit.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWhatsThis>

#include <vector>

namespace trovix {

namespace {

// Library-wide: each loaded copy of the expert knows only its own windows.
std::vector<QPointer<QWidget>> &owners()
{
    static std::vector<QPointer<QWidget>> list;
    return list;
}

// Events after which a shown hint goes away: presses of keys and buttons and
// the like. The release of the button that asked for the help is not one.
bool endsHint(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ApplicationDeactivate:
        return true;
    default:
        return false;
    }
}

} // namespace

void RegisterHelpWindowOwner(QWidget *window)
{
    auto &list = owners();
    std::erase_if(list, [](const QPointer<QWidget> &p) { return p.isNull(); });
    list.emplace_back(window);
}

bool IsHelpWindowOwner(const QWidget *window)
{
    for (const QPointer<QWidget> &p : owners())
        if (p.data() == window)
            return true;
    return false;
}

int HintTextFlags()
{
    return Qt::TextWordWrap | Qt::TextExpandTabs | Qt::AlignLeft | Qt::AlignTop;
}

THelpWindow::THelpWindow()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    m_maxWidth = screen ? screen->geometry().width() / 3 : 340;
    qApp->installEventFilter(this);
}

THelpWindow::~THelpWindow()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QRect THelpWindow::HintRect(const QWidget *control, const QString &text) const
{
    // (left + 5, top + 5) of the control in its parent's coordinates.
    const QWidget *parent = control->parentWidget() && !control->isWindow() ? control->parentWidget() : control;
    const QPoint inParent = parent == control ? QPoint(5, 5) : control->geometry().topLeft() + QPoint(5, 5);
    const QPoint topLeft = parent->mapToGlobal(inParent);
    const QRect room(topLeft, QSize(m_maxWidth, 0x3FFFFFFF));
    QRect r = fontMetrics().boundingRect(room, HintTextFlags(), text);
    r.moveTopLeft(topLeft);
    // Moved back where it would run off the screen the control is on.
    return toolbox::ui::fitInto(r.adjusted(0, 0, 6, 2), toolbox::ui::availableAreaAt(topLeft, control));
}

bool THelpWindow::ShowHelpFor(QWidget *control)
{
    if (!control || !IsHelpWindowOwner(control->window()))
        return false;
    QWidget *w = control;
    while (w && w->whatsThis().isEmpty()) {
        if (w->isWindow())
            return false;
        w = w->parentWidget();
    }
    if (!w)
        return false;
    m_text = w->whatsThis();
    m_control = w;
    setGeometry(HintRect(w, m_text));
    show();
    raise();
    update();
    return true;
}

void THelpWindow::HideHint()
{
    if (isVisible())
        hide();
}

bool THelpWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis: {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || w == this || !IsHelpWindowOwner(w->window()))
            break; // the host's widgets keep Qt's own behaviour
        if (event->type() == QEvent::WhatsThis) {
            if (!ShowHelpFor(w))
                return false;
            // As Qt does when it shows its own text: the help mode ends with the answer.
            if (QWhatsThis::inWhatsThisMode())
                QWhatsThis::leaveWhatsThisMode();
        }
        event->accept();
        return true;
    }
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        auto *w = qobject_cast<QWidget *>(watched);
        HideHint();
        if (k->key() != Qt::Key_F1 || !w || !IsHelpWindowOwner(w->window()) || QWhatsThis::inWhatsThisMode())
            break;
        // F1 explains the control with the focus; Shift+F1 asks which control
        // to explain (few window managers show a help button in the title).
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier) {
            ShowHelpFor(w);
            return true;
        }
        if (mods == Qt::ShiftModifier) {
            QWhatsThis::enterWhatsThisMode();
            return true;
        }
        break;
    }
    default:
        if (endsHint(event->type()))
            HideHint();
        break;
    }
    return false;
}

void THelpWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect().adjusted(2, 2, 0, 0), HintTextFlags(), m_text);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace trovix
