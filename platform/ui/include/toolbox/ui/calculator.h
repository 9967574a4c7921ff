#pragma once
// A desk calculator: digits, + - * /, %, 1/x, sign change, memory keys,
// backspace and clear, driven by buttons or the keyboard.
#include <QDialog>
#include <QString>

class QLineEdit;
class QLabel;

namespace toolbox::ui {

// The calculator's arithmetic, apart from its window.
class CalculatorEngine {
public:
    enum class Op { None, Add, Subtract, Multiply, Divide };

    explicit CalculatorEngine(QChar decimalPoint = QLatin1Char('.'));

    void setValue(double value);
    double value() const; // the number on the display (0 after an error)
    QString display() const { return m_display; }
    bool hasError() const { return m_error; }
    bool memoryInUse() const { return m_memory != 0; }

    void digit(int d);
    void decimalPoint();
    void backspace();
    void clearEntry(); // CE
    void clear();      // C: also forgets the pending operation
    void changeSign();
    void reciprocal();
    void percent();
    void operation(Op op);
    void equals();
    void memoryClear();
    void memoryRecall();
    void memoryStore();
    void memoryAdd();

private:
    void show(double v);
    double apply(double a, double b, Op op, bool &ok) const;

    QChar m_point;
    QString m_display = QStringLiteral("0");
    double m_accumulator = 0;
    double m_memory = 0;
    Op m_pending = Op::None;
    bool m_startNew = true; // the next digit starts a new number
    bool m_error = false;
};

class CalculatorDialog : public QDialog {
public:
    explicit CalculatorDialog(QWidget *parent = nullptr);
    CalculatorEngine &engine() { return m_engine; }
    void setValue(double value);
    double value() const { return m_engine.value(); }
    // Finishes a pending operation and accepts.
    void confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    CalculatorEngine m_engine;
    QLineEdit *m_display = nullptr;
    QLabel *m_memoryMark = nullptr;
};

} // namespace toolbox::ui
