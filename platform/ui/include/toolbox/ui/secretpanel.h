#pragma once
// A raised panel with a hidden text: while Active, its child controls are
// hidden and the lines scroll upwards through the panel in a loop.
#include <QFrame>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace toolbox::ui {

class TSecretPanel : public QFrame {
    Q_OBJECT
public:
    explicit TSecretPanel(QWidget *parent = nullptr);

    QStringList Lines() const { return m_lines; }
    void setLines(const QStringList &lines);
    bool Active() const { return m_active; }
    void setActive(bool on);
    // Pixels the text has moved since it was switched on (wraps with the loop).
    int scrollOffset() const { return m_offset; }
    // Milliseconds per pixel of scrolling.
    void setInterval(int ms) { m_timer.setInterval(ms); }
    // One step of the animation (the timer calls it).
    void step();

Q_SIGNALS:
    void dblClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int textHeight() const;

    QStringList m_lines;
    bool m_active = false;
    int m_offset = 0;
    QTimer m_timer;
    std::vector<QWidget *> m_hidden; // children hidden while the text shows
};

} // namespace toolbox::ui
