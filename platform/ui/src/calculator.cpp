/*
 * Implements a desk-style calculator. CalculatorEngine keeps the shown text, an accumulator, a
 * pending operator and a memory, and CalculatorDialog drives it from a button grid and from the
 * keyboard. Digits edit the display string, and an operator folds the shown number into the
 * accumulator with the previous pending operator, so input is worked out left to right without
 * precedence. m_startNew marks that the next digit begins a fresh number, and m_error blocks most
 * input until clearEntry or clear. After each engine call the dialog runs refresh to copy the
 * display text and the memory mark into its widgets.
 */
#include "toolbox/ui/calculator.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace toolbox::ui {

namespace {
// The most digits a typed number may hold, and the number of significant digits show gives a
// result.
constexpr int kMaxDigits = 15;
}

CalculatorEngine::CalculatorEngine(QChar decimalPoint) : m_point(decimalPoint) {}

void CalculatorEngine::setValue(double value)
{
    clear();
    show(value);
}

double CalculatorEngine::value() const
{
    if (m_error)
        return 0;
    QString text = m_display;
    text.replace(m_point, QLatin1Char('.'));
    return text.toDouble();
}

void CalculatorEngine::show(double v)
{
    if (!std::isfinite(v)) {
        m_error = true;
        m_display = QStringLiteral("Error");
        return;
    }
    // Negative zero compares equal to zero, so this turns -0.0 into +0.0 before formatting.
    if (v == 0)
        v = 0; // no "-0"
    // Gives up to 15 significant digits; very large or very small values come out in exponent form
    // such as 1e+20, which digit and decimalPoint then refuse to extend.
    QString text = QString::number(v, 'g', kMaxDigits);
    text.replace(QLatin1Char('.'), m_point);
    m_display = text;
}

void CalculatorEngine::digit(int d)
{
    if (m_error || d < 0 || d > 9)
        return;
    const QChar c = QChar(u'0' + d);
    // A fresh number or a lone 0 is replaced, so typing 0 then 7 gives "7", not "07".
    if (m_startNew || m_display == QLatin1String("0")) {
        m_display = c;
        m_startNew = false;
        return;
    }
    // Reached, for example, by backspacing "-0.5" down to "-0"; the digit replaces the zero but
    // keeps the sign.
    if (m_display == QLatin1String("-0")) {
        m_display = QStringLiteral("-") + c;
        return;
    }
    // Only digits count toward the limit, so a sign or a decimal point does not use it up: "-1.5"
    // counts 2.
    int digits = 0;
    for (QChar ch : m_display)
        digits += ch.isDigit() ? 1 : 0;
    if (digits < kMaxDigits && !m_display.contains(QLatin1Char('e')))
        m_display += c;
}

void CalculatorEngine::decimalPoint()
{
    if (m_error)
        return;
    // A new number that starts with the point shows "0." rather than a bare separator.
    if (m_startNew) {
        m_display = QStringLiteral("0") + m_point;
        m_startNew = false;
    } else if (!m_display.contains(m_point) && !m_display.contains(QLatin1Char('e')))
        m_display += m_point;
}

void CalculatorEngine::backspace()
{
    // A result or a recalled value (m_startNew set) is not edited digit by digit.
    if (m_error || m_startNew)
        return;
    m_display.chop(1);
    // Removing the last digit of "7" or "-7" leaves "0", never an empty or sign-only display.
    if (m_display.isEmpty() || m_display == QLatin1String("-"))
        m_display = QStringLiteral("0");
}

void CalculatorEngine::clearEntry()
{
    // This also leaves the error state. The accumulator and the pending operator survive, so 5 + 3
    // CE 4 = gives 9.
    m_display = QStringLiteral("0");
    m_startNew = true;
    m_error = false;
}

void CalculatorEngine::clear()
{
    clearEntry();
    m_accumulator = 0;
    m_pending = Op::None;
}

void CalculatorEngine::changeSign()
{
    if (m_error)
        return;
    // Toggles a leading minus, and "0" stays unsigned. m_startNew is left as it is, so after
    // negating a result the next digit still starts a new number.
    if (m_display.startsWith(QLatin1Char('-')))
        m_display.remove(0, 1);
    else if (m_display != QLatin1String("0"))
        m_display.prepend(QLatin1Char('-'));
}

void CalculatorEngine::reciprocal()
{
    if (m_error)
        return;
    const double v = value();
    // 1/0 sets the error state instead of showing infinity.
    if (v == 0) {
        m_error = true;
        m_display = QStringLiteral("Error");
    } else
        show(1 / v);
    m_startNew = true;
}

void CalculatorEngine::percent()
{
    // As desk calculators do: a percentage of the first operand.
    if (m_error)
        return;
    // With an operator pending, e.g. 200 + 10 %, the display becomes 200 * 10 / 100 = 20 and =
    // then gives 220. With none pending, 50 % shows 0.5.
    show(m_pending == Op::None ? value() / 100 : m_accumulator * value() / 100);
    m_startNew = true;
}

// Combines accumulator a with shown value b. Only division by zero reports failure through ok, and
// Op::None just yields b; an overflow to infinity is not a failure here, because show turns it
// into the error display.
double CalculatorEngine::apply(double a, double b, Op op, bool &ok) const
{
    ok = true;
    switch (op) {
    case Op::Add: return a + b;
    case Op::Subtract: return a - b;
    case Op::Multiply: return a * b;
    case Op::Divide:
        if (b == 0) {
            ok = false;
            return 0;
        }
        return a / b;
    case Op::None: return b;
    }
    return b;
}

void CalculatorEngine::operation(Op op)
{
    if (m_error)
        return;
    // A number typed after a pending operator is folded in first, so 2 + 3 * shows 5 and keeps
    // Multiply pending. Pressing a second operator right after one (m_startNew still set) only
    // replaces the pending operator.
    if (m_pending != Op::None && !m_startNew) {
        bool ok;
        m_accumulator = apply(m_accumulator, value(), m_pending, ok);
        if (!ok) {
            m_error = true;
            m_display = QStringLiteral("Error");
            m_pending = Op::None;
            return;
        }
        show(m_accumulator);
    } else if (m_pending == Op::None)
        m_accumulator = value();
    m_pending = op;
    m_startNew = true;
}

void CalculatorEngine::equals()
{
    // Without a pending operator, = only ends the current entry. Pressing = again does not repeat
    // the last operation, because the pending operator is cleared below.
    if (m_error || m_pending == Op::None) {
        m_startNew = true;
        return;
    }
    bool ok;
    const double result = apply(m_accumulator, value(), m_pending, ok);
    m_pending = Op::None;
    m_startNew = true;
    if (!ok) {
        m_error = true;
        m_display = QStringLiteral("Error");
        return;
    }
    // The result becomes the accumulator, so a following operator continues from it.
    m_accumulator = result;
    show(result);
}

// Unlike the other memory keys, this is not blocked by the error state.
void CalculatorEngine::memoryClear() { m_memory = 0; }

void CalculatorEngine::memoryRecall()
{
    if (m_error)
        return;
    show(m_memory);
    m_startNew = true;
}

void CalculatorEngine::memoryStore()
{
    if (m_error)
        return;
    // MS and M+ take the shown number and end the entry, so the next digit starts a new number.
    m_memory = value();
    m_startNew = true;
}

void CalculatorEngine::memoryAdd()
{
    if (m_error)
        return;
    m_memory += value();
    m_startNew = true;
}

// The engine uses the first character of the locale's decimal separator, so the display text and
// value() follow the locale.
CalculatorDialog::CalculatorDialog(QWidget *parent)
    : QDialog(parent), m_engine(QLocale().decimalPoint().at(0))
{
    setWindowTitle(QStringLiteral("Calculator"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    m_memoryMark = new QLabel(this);
    m_memoryMark->setFixedWidth(24);
    m_memoryMark->setAlignment(Qt::AlignCenter);
    m_display = new QLineEdit(this);
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    // Neither the display nor any button takes focus, so every key reaches keyPressEvent and no
    // focused button takes Return.
    m_display->setFocusPolicy(Qt::NoFocus);
    QFont big = m_display->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    m_display->setFont(big);
    top->addWidget(m_memoryMark);
    top->addWidget(m_display);
    layout->addLayout(top);

    auto *grid = new QGridLayout;
    grid->setSpacing(4);
    // Each button runs its engine call and then refresh. autoDefault is off, so no clicked button
    // becomes the one that Return presses.
    auto add = [&](const QString &text, int row, int col, std::function<void()> act, int colSpan = 1) {
        auto *b = new QPushButton(text, this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        b->setMinimumWidth(40);
        connect(b, &QPushButton::clicked, this, [this, act] {
            act();
            refresh();
        });
        grid->addWidget(b, row, col, 1, colSpan);
    };
    // The lambdas hold a reference to m_engine, a member of this dialog, so the engine outlives
    // none of the buttons that use it.
    CalculatorEngine &e = m_engine;
    add(QStringLiteral("Back"), 0, 1, [&e] { e.backspace(); }, 2);
    add(QStringLiteral("CE"), 0, 3, [&e] { e.clearEntry(); });
    add(QStringLiteral("C"), 0, 4, [&e] { e.clear(); });
    add(QStringLiteral("MC"), 1, 0, [&e] { e.memoryClear(); });
    add(QStringLiteral("MR"), 2, 0, [&e] { e.memoryRecall(); });
    add(QStringLiteral("MS"), 3, 0, [&e] { e.memoryStore(); });
    add(QStringLiteral("M+"), 4, 0, [&e] { e.memoryAdd(); });
    // Grid row and column for each digit, indexed by the digit: 0 sits on row 4, 1 to 3 on row 3
    // and 7 to 9 on row 1, as on a numeric keypad.
    const int digitPos[10][2] = {{4, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 1}, {2, 2}, {2, 3}, {1, 1}, {1, 2}, {1, 3}};
    for (int d = 0; d <= 9; ++d)
        add(QString::number(d), digitPos[d][0], digitPos[d][1], [&e, d] { e.digit(d); });
    add(QStringLiteral("+/-"), 4, 2, [&e] { e.changeSign(); });
    add(QLocale().decimalPoint(), 4, 3,
        [&e] { e.decimalPoint(); });
    add(QStringLiteral("/"), 1, 4, [&e] { e.operation(CalculatorEngine::Op::Divide); });
    add(QStringLiteral("*"), 2, 4, [&e] { e.operation(CalculatorEngine::Op::Multiply); });
    add(QStringLiteral("-"), 3, 4, [&e] { e.operation(CalculatorEngine::Op::Subtract); });
    add(QStringLiteral("+"), 4, 4, [&e] { e.operation(CalculatorEngine::Op::Add); });
    add(QStringLiteral("1/x"), 5, 1, [&e] { e.reciprocal(); });
    add(QStringLiteral("%"), 5, 2, [&e] { e.percent(); });
    add(QStringLiteral("="), 5, 3, [&e] { e.equals(); }, 2);
    layout->addLayout(grid);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    for (auto *b : buttons->buttons())
        b->setFocusPolicy(Qt::NoFocus);
    connect(buttons, &QDialogButtonBox::accepted, this, &CalculatorDialog::confirm);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    refresh();
}

void CalculatorDialog::setValue(double value)
{
    m_engine.setValue(value);
    refresh();
}

void CalculatorDialog::confirm()
{
    // Completes any pending operation first, so OK after 2 + 3 returns 5 rather than 3.
    m_engine.equals();
    refresh();
    accept();
}

void CalculatorDialog::refresh()
{
    m_display->setText(m_engine.display());
    m_memoryMark->setText(m_engine.memoryInUse() ? QStringLiteral("M") : QString());
}

void CalculatorDialog::keyPressEvent(QKeyEvent *event)
{
    CalculatorEngine &e = m_engine;
    const QString text = event->text();
    // Printable keys are matched by their text, and keys such as F9 and Backspace by their key
    // code.
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    // Both '.' and ',' enter the decimal point whatever the locale, and digits use digitValue.
    if (c.isDigit())
        e.digit(c.digitValue());
    else if (c == QLatin1Char('.') || c == QLatin1Char(','))
        e.decimalPoint();
    else if (c == QLatin1Char('+'))
        e.operation(CalculatorEngine::Op::Add);
    else if (c == QLatin1Char('-'))
        e.operation(CalculatorEngine::Op::Subtract);
    else if (c == QLatin1Char('*'))
        e.operation(CalculatorEngine::Op::Multiply);
    else if (c == QLatin1Char('/'))
        e.operation(CalculatorEngine::Op::Divide);
    else if (c == QLatin1Char('%'))
        e.percent();
    else if (c == QLatin1Char('=') )
        e.equals();
    else if (c == QLatin1Char('r') || c == QLatin1Char('R'))
        e.reciprocal();
    else if (event->key() == Qt::Key_F9)
        e.changeSign();
    else if (event->key() == Qt::Key_Backspace)
        e.backspace();
    else if (event->key() == Qt::Key_Delete)
        e.clearEntry();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // confirm refreshes and closes the dialog itself, so the refresh below is skipped.
        confirm();
        return;
    } else {
        QDialog::keyPressEvent(event); // Escape cancels
        return;
    }
    refresh();
}

} // namespace toolbox::ui
