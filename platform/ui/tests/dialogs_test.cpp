#include "toolbox/ui/dialogs.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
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
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        for (auto *b : box->buttons())
            captions << b->text();
        defaultCaption = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.messageBox(nullptr, r), mrCancel);
    captions.sort();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes"), QStringLiteral("Cancel")}));
    EXPECT_EQ(title, QStringLiteral("tessaro"));
    EXPECT_EQ(defaultCaption, QStringLiteral("&No"));

    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Return); // the default button
    });
    EXPECT_EQ(dialogs.messageBox(nullptr, r), mrNo);
}
