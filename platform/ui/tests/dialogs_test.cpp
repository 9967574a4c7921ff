#include "toolbox/ui/dialogs.h"
#include "toolbox/ui/formstorage.h"
#include "toolbox/ui/scripteddialogs.h"
#include "toolbox/modal.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace toolbox::ui;

TEST(MessageRequest, EscapeAndDefaultRules)
{
    MessageRequest r;
    r.buttons = mbYesNoCancel;
    EXPECT_EQ(escapeResult(r), mrCancel);
    EXPECT_EQ(effectiveDefault(r), mbYes);
    r.buttons = mbYesNo;
    EXPECT_EQ(escapeResult(r), mrNo);
    r.buttons = mbOK;
    EXPECT_EQ(escapeResult(r), mrOk);
    r.buttons = mbYesNoCancel;
    r.defaultButton = mbNo;
    r.escapeButton = mbYes;
    EXPECT_EQ(escapeResult(r), mrYes);
    EXPECT_EQ(effectiveDefault(r), mbNo);
    r.defaultButton = mbOK; // not among the buttons: the first one shown
    EXPECT_EQ(effectiveDefault(r), mbYes);
    EXPECT_EQ(buttonsInOrder(mbCancel | mbOK | mbHelp), (QList<MsgDlgBtn>{mbOK, mbCancel, mbHelp}));
    EXPECT_EQ(buttonCaption(mbNoToAll), QStringLiteral("N&o to All"));
}

TEST(FileFilters, DelphiFiltersBecomeQtFilters)
{
    EXPECT_EQ(qtFilters(QStringLiteral("Pascal files|*.pas;*.dpr|All files (*.*)|*.*")),
              (QStringList{QStringLiteral("Pascal files (*.pas *.dpr)"), QStringLiteral("All files (*.*)")}));
    EXPECT_TRUE(qtFilters(QString()).isEmpty());
}

TEST(ScriptedDialogs, RecordsRequestsAndAnswersInOrder)
{
    ScriptedDialogs d;
    d.answerMessage(mrNo);
    d.answerSave(QStringLiteral("/tmp/x.pas"), 2);
    d.answerInput(std::nullopt);
    MessageRequest r;
    r.caption = QStringLiteral("Confirm");
    r.text = QStringLiteral("Save changes to Untitled?");
    r.type = MsgDlgType::Confirmation;
    r.buttons = mbYesNoCancel;
    EXPECT_EQ(d.messageBox(nullptr, r), mrNo);
    FileDialogRequest f;
    f.title = QStringLiteral("Save As");
    ASSERT_TRUE(d.saveFile(nullptr, f));
    EXPECT_EQ(f.fileName, QStringLiteral("/tmp/x.pas"));
    EXPECT_EQ(f.filterIndex, 2);
    QString value = QStringLiteral("keep");
    EXPECT_FALSE(d.inputQuery(nullptr, QStringLiteral("Rename"), QStringLiteral("New name:"), value));
    EXPECT_EQ(value, QStringLiteral("keep"));
    ASSERT_EQ(d.asked().size(), 3u);
    EXPECT_EQ(d.asked()[0].message.text, QStringLiteral("Save changes to Untitled?"));
    EXPECT_EQ(d.asked()[0].message.buttons, mbYesNoCancel);
    EXPECT_EQ(d.asked()[1].file.title, QStringLiteral("Save As"));
    EXPECT_EQ(d.asked()[2].prompt, QStringLiteral("New name:"));
    EXPECT_TRUE(d.allAnswered());
    EXPECT_TRUE(d.unexpected().empty());
}

TEST(ScriptedDialogs, UnscriptedRequestIsCancelledAndNoted)
{
    ScriptedDialogs d;
    d.answerFont(QFont(QStringLiteral("Courier New"), 10));
    // A colour dialog arrives while a font answer is next.
    QColor c(Qt::red);
    EXPECT_FALSE(d.selectColor(nullptr, c));
    EXPECT_EQ(c, QColor(Qt::red));
    ASSERT_EQ(d.unexpected().size(), 1u);
    EXPECT_EQ(d.unexpected()[0], QStringLiteral("colour dialog: #ff0000 (next scripted answer is for a font dialog)"));
    MessageRequest r;
    r.buttons = mbYesNo;
    EXPECT_EQ(d.messageBox(nullptr, r), mrNo); // Escape's answer
    EXPECT_FALSE(d.allAnswered());
}

// The real box: buttons, captions, default and Escape as requested.
TEST(QtDialogs, MessageBoxShowsRequestedButtons)
{
    QtDialogs dialogs;
    MessageRequest r;
    r.caption = QStringLiteral("tessaro");
    r.text = QStringLiteral("Save changes?");
    r.type = MsgDlgType::Confirmation;
    r.buttons = mbYesNoCancel;
    r.defaultButton = mbNo;
    QStringList captions;
    QString title, defaultCaption;
    toolbox::testing::whenModal<QMessageBox>([&](QMessageBox &box) {
        title = box.windowTitle();
        for (auto *b : box.buttons())
            captions << b->text();
        ASSERT_NE(box.defaultButton(), nullptr);
        defaultCaption = box.defaultButton()->text();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.messageBox(nullptr, r), mrCancel);
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes"), QStringLiteral("Cancel")}));
    EXPECT_EQ(title, QStringLiteral("tessaro"));
    EXPECT_EQ(defaultCaption, QStringLiteral("&No"));

    toolbox::testing::whenModal<QMessageBox>(
        [](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Return); }); // the default button
    EXPECT_EQ(dialogs.messageBox(nullptr, r), mrNo);
}

// A message box's text keeps to lines as wide as it needs, the box within its
// limit; wrapped text is spread evenly, never a last word alone on a line.
TEST(QtDialogs, MessageTextTakesTheWidthItNeeds)
{
    const QString question =
        QStringLiteral("Trovix for Borland Delphi 3.0 will be installed on your machine. Continue?");
    const QString twoFailures = QStringLiteral(
        "Cannot delete file \"/opt/Delphi 3/BIN/TROVIX3.DLL\": Is a directory\n"
        "Cannot delete file \"/opt/Delphi 3/BIN/trovix3read.txt\": Is a directory");
    struct Case {
        const char *name;
        QString text;
        int maxBoxWidth;
        int lines; // 1 per line end of the text: it fits unwrapped
    };
    const Case cases[] = {
        {"question with room", question, 760, 1},
        {"question in a narrow box", question, 400, 2},
        {"line ends kept", twoFailures, 760, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMessageBox box;
        box.setWindowTitle(QStringLiteral("Trovix"));
        box.setIcon(QMessageBox::Question);
        box.setTextFormat(Qt::PlainText);
        box.setText(c.text);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        fitMessageText(box, c.maxBoxWidth);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(label->font());
        const QStringList lines = box.text().split(QLatin1Char('\n'));

        EXPECT_EQ(lines.size(), c.lines);
        QString joined = box.text();
        if (c.lines > 1 && !c.text.contains(QLatin1Char('\n')))
            joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
        EXPECT_EQ(joined, c.text) << "only spaces become line ends";
        EXPECT_LE(box.width(), c.maxBoxWidth);
        // The label shows the lines as they are: each fits, and it is as tall
        // as their number (a label that wrapped again would be taller).
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        EXPECT_LT(label->height(), (c.lines + 1) * metrics.lineSpacing());
        // Even lines: the last is no shorter than half the first.
        if (lines.size() > 1 && !c.text.contains(QLatin1Char('\n')))
            EXPECT_GE(2 * metrics.horizontalAdvance(lines.last()), metrics.horizontalAdvance(lines.first()))
                << lines.join(QLatin1Char('|')).toStdString();
        box.hide();
    }
}

// OK in the font dialog without a change gives back the very font it was
// opened with: the same stored text, the same look, and the look that text
// has when it is read back at the next start.
TEST(QtDialogs, FontDialogUnchangedKeepsFontAndStyle)
{
    struct Case {
        int pixels;   // or 0
        double points;
        bool bold, italic;
        const char *stored;
    };
    const Case cases[] = {
        {13, 0, false, false, "DejaVu Sans Mono,13,px,[]"},
        {13, 0, true, false, "DejaVu Sans Mono,13,px,[fsBold]"},
        {0, 12, false, true, "DejaVu Sans Mono,12,pt,[fsItalic]"},
        {0, 10, true, true, "DejaVu Sans Mono,10,pt,[fsBold,fsItalic]"},
    };
    for (const Case &c : cases) {
        QFont f(QStringLiteral("DejaVu Sans Mono"));
        f.setStyleHint(QFont::TypeWriter);
        if (c.pixels)
            f.setPixelSize(c.pixels);
        else
            f.setPointSizeF(c.points);
        f.setBold(c.bold);
        f.setItalic(c.italic);
        ASSERT_EQ(fontToText(f).toStdString(), c.stored);

        QFontDialog d;
        d.setOption(QFontDialog::DontUseNativeDialog);
        d.setCurrentFont(fontDialogStart(f));
        // The dialog preselects the font's own style, not another of the family.
        EXPECT_EQ(QFontDatabase::font(f.family(), d.currentFont().styleName(), 12).style() != QFont::StyleNormal, c.italic)
            << c.stored << " " << d.currentFont().styleName().toStdString();
        const QFont r = fontDialogResult(f, d.currentFont());
        EXPECT_EQ(fontToText(r).toStdString(), c.stored);
        EXPECT_EQ(QFontInfo(r).italic(), c.italic) << c.stored;
        EXPECT_EQ(QFontInfo(r).bold(), c.bold) << c.stored;
        QFont restored;
        ASSERT_TRUE(fontFromText(fontToText(r), restored));
        EXPECT_EQ(QFontInfo(restored).styleName(), QFontInfo(r).styleName()) << c.stored;
        // A bold copy of it is bold: no style name overrides the flags.
        QFont boldCopy = r;
        boldCopy.setBold(true);
        EXPECT_TRUE(QFontInfo(boldCopy).bold()) << c.stored;
    }
    // A size chosen in the dialog is taken, in points.
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setPixelSize(13);
    QFont chosen = fontDialogStart(f);
    chosen.setPointSize(16);
    EXPECT_EQ(fontToText(fontDialogResult(f, chosen)), QStringLiteral("DejaVu Sans Mono,16,pt,[]"));
}
