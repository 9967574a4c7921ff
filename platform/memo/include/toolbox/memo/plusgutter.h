#pragma once
// TPlusGutter: the line-number strip beside a memo. It numbers the memo's
// display lines from 1, right-aligned, each number level with its line. It is
// as wide as its base width, or wider when its largest number needs more room.
#include <QColor>
#include <QPointer>
#include <QWidget>

namespace toolbox {

class TPlusMemo;

class TPlusGutter : public QWidget {
    Q_OBJECT
public:
    explicit TPlusGutter(QWidget *parent = nullptr);

    TPlusMemo *Memo() const { return m_memo; }
    void setMemo(TPlusMemo *memo);
    // Background; the numbers are drawn in the gutter's font and FontColor.
    QColor Color() const { return m_color; }
    void setColor(const QColor &c);
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    // `Visible` is the widget's own visibility (setVisible / isVisible).
    bool Visible() const { return !isHidden(); }

    // The width the gutter has while its numbers fit (the design width).
    int BaseWidth() const { return m_baseWidth; }
    void setBaseWidth(int pixels);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Widens or narrows the gutter to fit the memo's last line number.
    void fitWidth();

    int m_baseWidth = 41;
    int m_fittedDigits = 0;
    QPointer<TPlusMemo> m_memo;
    QColor m_color;
    QColor m_fontColor = Qt::black;
    QMetaObject::Connection m_conn;
};

} // namespace toolbox
