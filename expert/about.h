#pragma once
// The expert's about box: a new box for each showing, sized to its text.
#include <QDialog>

class QLabel;
class QPushButton;

namespace trovix {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // The information text painted into PaintBox1.
    static QString InfoText();
    // The product icon, 32 by 32.
    static QPixmap ProductIcon();
    // Creates the box, shows it modally and destroys it.
    static void Execute(QWidget *parent);

    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Image1 = nullptr;
    QWidget *PaintBox1 = nullptr;
    QPushButton *OKBtn = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
};

} // namespace trovix
