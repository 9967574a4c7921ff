/*
 * Tests the calculator engine by replaying key strings through a small interpreter, then drives
 * the dialog and the QtDialogs seam with simulated keys. run turns each character into one engine
 * call and returns the display text. The case table pairs key strings with expected displays,
 * covering chaining, errors, memory, editing and digit limits.
 */
#include "toolbox/ui/calculator.h"
#include "toolbox/ui/dialogs.h"
#include "toolbox/modal.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using toolbox::ui::CalculatorDialog;
using toolbox::ui::CalculatorEngine;
using Op = CalculatorEngine::Op;

namespace {

// Keys: digits . + - * / = % r(1/x) n(sign) b(backspace) e(CE) c(C) m(MS) p(M+) R(MR) z(MC)
QString run(const char *keys, CalculatorEngine e = CalculatorEngine())
{
    // e is a by-value parameter, so run works on a copy and the caller's engine keeps its state.
    for (const char *k = keys; *k; ++k) {
        switch (*k) {
        case '.': e.decimalPoint(); break;
        case '+': e.operation(Op::Add); break;
        case '-': e.operation(Op::Subtract); break;
        case '*': e.operation(Op::Multiply); break;
        case '/': e.operation(Op::Divide); break;
        case '=': e.equals(); break;
        case '%': e.percent(); break;
        case 'r': e.reciprocal(); break;
        case 'n': e.changeSign(); break;
        case 'b': e.backspace(); break;
        case 'e': e.clearEntry(); break;
        case 'c': e.clear(); break;
        case 'm': e.memoryStore(); break;
        case 'p': e.memoryAdd(); break;
        case 'R': e.memoryRecall(); break;
        case 'z': e.memoryClear(); break;
        // Any character not listed goes to digit as its offset from '0'.
        default: e.digit(*k - '0');
        }
    }
    return e.display();
}

} // namespace

TEST(CalculatorEngine, KeySequences)
{
    const struct {
        const char *keys;
        const char *display;
    } cases[] = {
        {"12+30=", "42"},
        {"2+3*4=", "20"},         // left to right, as desk calculators
        {"10-4-3=", "3"},
        {"7/2=", "3.5"},
        {"1/0=", "Error"},
        {"1/0=c5", "5"},
        {"4r", "0.25"},
        {"0r", "Error"},
        {"200+10%", "20"},        // 10 % of 200
        {"200+10%=", "220"},
        {"50%", "0.5"},
        {"12n", "-12"},
        {"12nn", "12"},
        {"0n", "0"},
        {"123bb", "1"},
        {"1bb", "0"},
        {"5+3e4=", "9"},
        {"1.5.2", "1.52"},
        {".5*2=", "1"},
        {"9m c3pR", "12"},
        {"9mzR", "0"},
        {"1234567890123456789", "123456789012345"}, // 15 digits at most
        {"2+=", "4"},
        {"0.1+0.2=", "0.3"},
        {"1/3=", "0.333333333333333"},
    };
    // Streaming c.keys labels a failed expectation with its key string.
    for (const auto &c : cases)
        EXPECT_EQ(run(c.keys), QString::fromLatin1(c.display)) << c.keys;
}

TEST(CalculatorEngine, DecimalCommaAndValue)
{
    // The comma changes only the display; value() returns a plain double.
    CalculatorEngine e(QLatin1Char(','));
    e.setValue(2.5);
    EXPECT_EQ(e.display(), QStringLiteral("2,5"));
    EXPECT_EQ(run("*2=", e), QStringLiteral("5"));
    e.digit(1);
    e.decimalPoint();
    e.digit(5);
    EXPECT_DOUBLE_EQ(e.value(), 1.5);
}

TEST(CalculatorDialog, KeyboardInputAndConfirm)
{
    CalculatorDialog dialog;
    dialog.setValue(0);
    dialog.show();
    QTest::keyClicks(&dialog, QStringLiteral("6*7"));
    // Return both completes the pending 6*7 and accepts the dialog.
    QTest::keyClick(&dialog, Qt::Key_Return); // finishes the pending product
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(dialog.value(), 42);
}

TEST(QtDialogs, CalculatorSeamReturnsConfirmedValue)
{
    toolbox::ui::QtDialogs dialogs;
    toolbox::ui::CalculatorRequest request;
    request.value = 3;
    // The handler runs on the next modal widget: from a starting value of 3 it types "+4" and
    // confirms, giving 7.
    toolbox::testing::whenModal<QWidget>([](QWidget &w) {
        QTest::keyClicks(&w, QStringLiteral("+4"));
        QTest::keyClick(&w, Qt::Key_Enter);
    });
    ASSERT_TRUE(dialogs.calculate(nullptr, request));
    EXPECT_DOUBLE_EQ(request.value, 7);

    // Escape cancels, so calculate returns false and request.value stays at 5.
    toolbox::testing::whenModal<QWidget>([](QWidget &w) { QTest::keyClick(&w, Qt::Key_Escape); });
    request.value = 5;
    EXPECT_FALSE(dialogs.calculate(nullptr, request));
    EXPECT_DOUBLE_EQ(request.value, 5);
}
