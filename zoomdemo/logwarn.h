#pragma once
// The window that explains why a logarithmic scale was refused.
#include <QDialog>

class QLabel;
class QPushButton;

class TLogWarnForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogWarnForm(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *OKBtn = nullptr;
};
