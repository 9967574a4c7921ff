/*
 * Builds the fixed-size warning dialog shown when a logarithmic scale is refused: four text lines
 * stacked at set heights and a default OK button that accepts, and so closes, the dialog.
 */
#include "logwarn.h"

#include <QLabel>
#include <QPushButton>

TLogWarnForm::TLogWarnForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LogWarnForm"));
    setWindowTitle(QStringLiteral("Warning: Negative or Zero Parts of Axis !"));
    setFixedSize(356, 159);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);

    const char *const texts[] = {
        "Sorry, you must not switch to logarithmic scales",
        "if parts of the axis are negative or zero.",
        "Hint: Pan the data window to a positive range by dragging",
        "using the mouse (select  Zoom Mode = pan)",
    };
    // The texts, label pointers and tops are matched by index, and the loop count of 4 must match
    // all three arrays.
    QLabel **labels[] = {&Label1, &Label2, &Label3, &Label4};
    const int tops[] = {14, 32, 60, 78};
    for (int i = 0; i < 4; ++i) {
        *labels[i] = new QLabel(QString::fromLatin1(texts[i]), this);
        (*labels[i])->setGeometry(16, tops[i], 330, 17);
    }
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setGeometry(141, 114, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}
