// Message boxes on a screen 1920 pixels wide, where half the screen is far
// more than the 500 pixels QMessageBox keeps to by itself. The screen is
// chosen before the application starts, hence a main of its own.
#include "toolbox/ui/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace toolbox::ui;

namespace {

struct Shown {
    QStringList lines;
    int boxWidth = 0;
    int labelWidth = 0, labelHeight = 0, lineSpacing = 0;
    QList<int> lineWidths;
};

// The real box, looked at while it is open and then closed: an assertion
// there would leave it open and hang the test.
Shown show(const QString &text)
{
    Shown shown;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
            const QFontMetrics metrics(label->font());
            shown.lines = box->text().split(QLatin1Char('\n'));
            for (const QString &line : shown.lines)
                shown.lineWidths << metrics.horizontalAdvance(line);
            shown.boxWidth = box->width();
            shown.labelWidth = label->contentsRect().width();
            shown.labelHeight = label->height();
            shown.lineSpacing = metrics.lineSpacing();
        }
        box->reject();
    });
    MessageRequest r;
    r.caption = QStringLiteral("Trovix");
    r.text = text;
    r.type = MsgDlgType::Confirmation;
    r.buttons = mbOKCancel;
    QtDialogs().messageBox(nullptr, r);
    return shown;
}

} // namespace

TEST(WideScreen, MessageBoxesTakeTheWidthTheirTextNeedsUpToHalfTheScreen)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().width(), 1920);
    const QString question =
        QStringLiteral("Trovix for Borland Delphi 3.0 will be installed on your machine. Continue?");
    const QString done = QStringLiteral("Installation completed successfully. Trovix will appear under the Search "
                                        "menu the next time Delphi is started.");
    // Twice the report needs two lines on any screen where the report needs one.
    const QString twice = done + QLatin1Char(' ') + done;
    struct Case {
        QString text;
        int lines;
    };
    for (const Case &c : {Case{question, 1}, Case{done, 1}, Case{twice, 2}}) {
        SCOPED_TRACE(c.text.toStdString());
        const Shown s = show(c.text);
        ASSERT_EQ(s.lines.size(), c.lines) << s.lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(s.lines.join(QLatin1Char(' ')), c.text);
        EXPECT_GT(s.boxWidth, 0);
        EXPECT_LE(s.boxWidth, 960);
        // Shown as broken here, not wrapped again by the label.
        for (int w : s.lineWidths)
            EXPECT_LE(w, s.labelWidth);
        EXPECT_LT(s.labelHeight, (c.lines + 1) * s.lineSpacing);
        if (c.lines == 2) // even lines: broken between the two sentences' copies
            EXPECT_EQ(s.lines, QStringList({done, done}));
    }
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TOOLBOX_TEST_DATA "/wide-screen.json");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
