#pragma once
// A label that reads as a link: underlined, coloured, a hand cursor, and a
// click signal. What a click opens is the owner's business.
#include <QLabel>

namespace toolbox::ui {

class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString &text = QString(), QWidget *parent = nullptr);
    // The palette role the text is drawn in (default: Highlight).
    void setColorRole(QPalette::ColorRole role);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColor();
    QPalette::ColorRole m_role = QPalette::Highlight;
};

} // namespace toolbox::ui
