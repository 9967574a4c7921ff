#pragma once
// The ASCII chart: all 256 character codes in a 32 by 8 grid; choosing a cell
// shows the character and its codes and makes it the text to insert.
#include <QDialog>

class QLineEdit;
class QTableWidget;

namespace tessaro {

class TfrmASCIIChart : public QDialog {
public:
    explicit TfrmASCIIChart(QWidget *parent = nullptr);

    // The character of the last chosen cell; empty when none was chosen or after Cancel.
    QString textToInsert() const { return m_text; }
    void selectCode(int code); // as a click on the cell would

    QTableWidget *sgrdASCIIChart;
    QLineEdit *edtCharactor;
    QLineEdit *edtDecimalCode;
    QLineEdit *edtHexidecimal;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void cellChosen(int row, int column);
    QString m_text;
};

} // namespace tessaro
