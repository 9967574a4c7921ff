#pragma once
// Context help: the help text of a control (its What's This text) shown in a
// tooltip-coloured hint window next to the control. Qt's What's This route
// raises it: the title bar's help button where the window manager offers one,
// or Shift+F1 in one of the expert's windows, then a click on a control. F1
// explains the control that has the focus. The hint stays on the screen.
//
// The expert creates one THelpWindow; it watches the whole application as an
// event filter from construction to destruction, but answers only for
// controls of the windows registered with RegisterHelpWindowOwner, never for
// the host's own widgets.
#include <QWidget>

namespace trovix {

// The expert's own top-level windows (they register when created and are
// forgotten when destroyed).
void RegisterHelpWindowOwner(QWidget *window);
bool IsHelpWindowOwner(const QWidget *window);

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    THelpWindow();
    ~THelpWindow() override;

    // The help request about a control: walks up to the first control with a
    // help text and shows that text at it. False when there is none or the
    // control is not ours.
    bool ShowHelpFor(QWidget *control);
    // Where the hint for `control` would be shown, with `text` measured.
    QRect HintRect(const QWidget *control, const QString &text) const;
    void HideHint();

    int MaxWidth() const { return m_maxWidth; }
    const QString &Text() const { return m_text; }
    // The control whose text is shown (after the walk up).
    QWidget *HintControl() const { return m_control; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_maxWidth;
    QString m_text;
    QWidget *m_control = nullptr;
};

// The text format of the hint: word wrap, tabs expanded, "&" shown as itself.
int HintTextFlags();

} // namespace trovix
