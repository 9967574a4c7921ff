#pragma once
#include <QDialog>

class QSpinBox;

namespace tessaro {

// Asks for the number of spaces between tab stops (1 to 20).
class TfrmTabStops : public QDialog {
public:
    explicit TfrmTabStops(QWidget *parent = nullptr);
    QSpinBox *rxsbnTabSpaces;
};

} // namespace tessaro
