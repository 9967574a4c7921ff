// The catalogue's texts, languages and its own message and input boxes.
#include "messdlgs.h"

#include "toolbox/ui/scripteddialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace glyra;
using namespace toolbox::ui;

// The low byte of lang picks both languages, so 256 + 1 acts as 1 and 512 + 4 as 4. Texts exist
// only for 0 to 2 and every other value falls back to 0. Boxes keep 0 to 8, while 9 and 255 fall
// back to 0.
TEST(Texts, LanguageComesFromTheLowByteOfLang)
{
    struct Case { int lang, text, box; } cases[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 0, 3}, {4, 0, 4}, {8, 0, 8}, {9, 0, 0}, {255, 0, 0},
        {256 + 1, 1, 1}, {512 + 4, 0, 4},
    };
    for (const Case &c : cases) {
        // Streaming c.lang labels a failing case with the value that caused it.
        EXPECT_EQ(TextLanguage(c.lang), c.text) << c.lang;
        EXPECT_EQ(BoxLanguage(c.lang), c.box) << c.lang;
    }
}

TEST(Texts, NumberedTextsAreVerbatimPerLanguage)
{
    // Language 4 gets English texts, since its text language is 0, and numbers with no text give
    // an empty string.
    struct Case { int lang, k; const char *text; } cases[] = {
        {0, 1, "Bad data file"},
        {1, 2, "Добавление  раздела"}, // two spaces, as it always was
        {2, 2, "Acrescenta tópico"},
        {0, 20, "Error loading image file: '%s'.\n\nContinue loading images?"},
        {1, 19, "Ошибка загрузки файла картинки: '%s'"},
        {2, 27, "Selecione uma pasta contendo arquivos de dados Glyra para importar."},
        {0, 30, "&Select all"},
        {1, 39, "Переместить %d картинки(ок) в раздел '%s'?"},
        {0, 65, "Version %s"},
        {2, 65, "Versão %s"},
        {4, 8, "Topics (%d):"}, // German boxes, English texts
        {0, 10, ""},            // numbers the catalogue does not use
        {1, 75, ""},
    };
    // The literals are UTF-8 bytes, so they are decoded before comparing with the loaded QString.
    for (const Case &c : cases)
        EXPECT_EQ(LoadText(c.lang, c.k), QString::fromUtf8(c.text)) << c.lang << "/" << c.k;
}

TEST(Texts, FormatFillsValuesInOrderWithoutExpandingThem)
{
    // The first value itself contains "%s", yet the result keeps it as is and the second value
    // still fills the second placeholder, so inserted text is not scanned again.
    EXPECT_EQ(FormatText(LoadText(0, 38), {QStringLiteral("a%s.bmp"), QStringLiteral("Icons")}),
              QStringLiteral("Do you really want to move the selected image 'a%s.bmp' to 'Icons'?"));
    // A %d placeholder is filled from a string value like any other.
    EXPECT_EQ(FormatText(LoadText(1, 8), {QStringLiteral("3")}), QStringLiteral("Разделы (3):"));
}

TEST(Texts, NamesShowAsUtf8OrWindows1252AndKeepTheirBytes)
{
    // Valid UTF-8 is shown as UTF-8.
    EXPECT_EQ(NameToText("caf\xc3\xa9.bmp"), QStringLiteral("café.bmp"));
    // A lone 0xE9 byte is not valid UTF-8, so the name is read as Windows-1252 instead.
    EXPECT_EQ(NameToText("caf\xe9.bmp"), QStringLiteral("café.bmp"));
    EXPECT_EQ(NameToText("\x80"), QStringLiteral("€"));
    // Going back, text is stored as its UTF-8 bytes.
    EXPECT_EQ(TextToName(QStringLiteral("Иконки")), "\xd0\x98\xd0\xba\xd0\xbe\xd0\xbd\xd0\xba\xd0\xb8");
}

TEST(MessageBoxes, DefaultAndEscapeButtons)
{
    // Cancel is the escape button over No, a lone OK is both default and escape, and
    // Abort/Retry/Ignore defaults to Retry with no escape button at all.
    struct Case { MsgDlgButtons buttons; MsgDlgBtn def, esc; } cases[] = {
        {mbYes | mbCancel, mbYes, mbCancel},
        {mbYesNo, mbYes, mbNo},
        {mbOKCancel, mbOK, mbCancel},
        {mbOK, mbOK, mbOK},
        {mbYesNoCancel, mbYes, mbCancel},
        {mbAbortRetryIgnore, mbRetry, mbNone},
    };
    for (const Case &c : cases) {
        // The final 0 is the box language; only the buttons matter here.
        const MessageRequest r = MessageBoxRequest(QStringLiteral("x"), MsgDlgType::Warning, c.buttons, 0);
        EXPECT_EQ(r.defaultButton, c.def) << c.buttons;
        EXPECT_EQ(r.escapeButton, c.esc) << c.buttons;
    }
}

TEST(MessageBoxes, Lang4GivesGermanCaptionsAndButtonsThroughTheSeam)
{
    ScriptedDialogs dialogs;
    // The answer is queued before the call; the seam returns it instead of showing a window and
    // records what it was asked.
    dialogs.answerMessage(mrYes);
    EXPECT_EQ(ShowMessageBox(dialogs, nullptr, QStringLiteral("t"), MsgDlgType::Warning, mbYes | mbCancel,
                             BoxLanguage(4)),
              mrYes);
    // The recorded request shows the caption and button captions as they would have appeared, with
    // no window involved.
    const MessageRequest &asked = dialogs.last().message;
    EXPECT_EQ(asked.caption, QStringLiteral("Warnung"));
    EXPECT_EQ(asked.buttonCaptions.value(mbYes), QStringLiteral("Ja"));
    EXPECT_EQ(asked.buttonCaptions.value(mbCancel), QStringLiteral("Abbrechen"));
    // Captions of other box languages are looked up directly by number.
    EXPECT_EQ(BoxCaption(7, MsgDlgType::Confirmation), QStringLiteral("Επιβεβαίωση"));
    EXPECT_EQ(BoxButtonCaption(3, mbOK), QStringLiteral("TAMAM"));
    EXPECT_EQ(BoxButtonCaption(5, mbHelp), QStringLiteral("?"));
}

TEST(MessageBoxes, ButtonsInFixedOrderCentredBelowTheText)
{
    // Box language 1 gives the Russian captions checked below.
    TMessageForm form(MessageBoxRequest(QStringLiteral("Delete?"), MsgDlgType::Confirmation,
                                        mbYesNoCancel | mbHelp, 1));
    // DialogUnits turns dialog units into pixels for this form's font, x horizontally and y
    // vertically.
    const DialogUnits du(form.font());
    const char *names[] = {"Yes", "No", "Cancel", "Help"};
    const char *captions[] = {"Да", "Нет", "Отмена", "Справка"};
    // -1 means no earlier button, so the spacing check is skipped for Yes.
    int x = -1;
    for (int i = 0; i < 4; ++i) {
        auto *b = form.findChild<QPushButton *>(QLatin1String(names[i]));
        ASSERT_NE(b, nullptr) << names[i];
        EXPECT_EQ(b->text(), QString::fromUtf8(captions[i]));
        EXPECT_EQ(b->size(), QSize(du.x(50), du.y(14)));
        if (x >= 0) {
            // Buttons follow the order Yes, No, Cancel, Help, each one button width plus a 4-unit
            // gap after the one before.
            EXPECT_EQ(b->x(), x + du.x(50) + du.x(4));
        }
        x = b->x();
        // 32 pixels of icon, an 8-unit top margin and a 10-unit gap: the icon, not the text, sets
        // the row's height.
        EXPECT_EQ(b->y(), 32 + du.y(8) + du.y(10)); // a one-line text is lower than the icon
    }
    // The four buttons and three gaps form one group whose left edge is centred in the form.
    const int group = 4 * du.x(50) + 3 * du.x(4);
    EXPECT_EQ(form.findChild<QPushButton *>(QStringLiteral("Yes"))->x(), (form.width() - group) / 2);
    EXPECT_TRUE(form.findChild<QPushButton *>(QStringLiteral("Yes"))->isDefault());
    ASSERT_NE(form.Icon, nullptr);
    // The icon sits at the 8-unit margin and is 32 x 32 pixels, not dialog units.
    EXPECT_EQ(form.Icon->geometry(), QRect(du.x(8), du.y(8), 32, 32));
    EXPECT_EQ(form.Message->x(), du.x(8) + 32 + du.x(10));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Подтверждение"));
}

TEST(MessageBoxes, EscapeAndCloseBox)
{
    // The close box always answers mrCancel, even for sets without a Cancel button.
    struct Case { MsgDlgButtons buttons; ModalResult esc; } cases[] = {
        {mbYesNo, mrNo}, {mbYes | mbCancel, mrCancel}, {mbOK, mrOk},
    };
    for (const Case &c : cases) {
        TMessageForm form(MessageBoxRequest(QStringLiteral("x"), MsgDlgType::Warning, c.buttons, 0));
        form.show();
        // QTest::keyClick delivers the key before returning, so the form's state can be checked
        // right away.
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Result(), c.esc) << c.buttons;
        TMessageForm closed(MessageBoxRequest(QStringLiteral("x"), MsgDlgType::Warning, c.buttons, 0));
        closed.show();
        closed.close();
        EXPECT_EQ(closed.Result(), mrCancel) << "the close box answers Cancel";
    }
    TMessageForm form(MessageBoxRequest(QStringLiteral("x"), MsgDlgType::Warning, mbYesNo, 0));
    form.show();
    QTest::mouseClick(form.findChild<QPushButton *>(QStringLiteral("Yes")), Qt::LeftButton);
    EXPECT_EQ(form.Result(), mrYes);
}

TEST(MessageBoxes, LongMessageWrapsAtHalfTheScreenWidth)
{
    const QString word = QStringLiteral("picture ");
    // 400 copies of the word make a text far wider than any screen, forcing it to wrap.
    const QString text = word.repeated(400);
    TMessageForm form(MessageBoxRequest(text, MsgDlgType::Information, mbOK, 0));
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    const DialogUnits du(form.font());
    const QFontMetrics fm(form.font());
    EXPECT_LE(form.Message->width(), half);
    // The text is at most half the screen wide and within two words of it, so lines break between
    // words near that limit.
    EXPECT_GT(form.Message->width(), half - fm.horizontalAdvance(word) * 2);
    EXPECT_GT(form.Message->height(), 10 * fm.lineSpacing());
    EXPECT_LE(form.width(), half + 32 + du.x(10) + 2 * du.x(8));
    // The text is taller than the icon, so the height is text, button, 10-unit gap and two 8-unit
    // margins.
    EXPECT_EQ(form.height(), form.Message->height() + du.y(14) + du.y(10) + 2 * du.y(8));
    // No icon for a custom box: the text starts at the margin.
    TMessageForm custom(MessageBoxRequest(QStringLiteral("x"), MsgDlgType::Custom, mbOK, 0));
    EXPECT_EQ(custom.Icon, nullptr);
    EXPECT_EQ(custom.Message->x(), du.x(8));
}

TEST(InputBox, LayoutLimitAndAnswers)
{
    InputRequest r;
    r.caption = QStringLiteral("Rename image");
    r.prompt = QStringLiteral("Name:");
    r.value = QStringLiteral("old.bmp");
    // Box language 4 gives the German Cancel caption checked further down.
    r.cancelCaption = BoxButtonCaption(4, mbCancel);
    r.maxLength = 255;
    TInputForm form(r);
    const DialogUnits du(form.font());
    EXPECT_EQ(form.size(), QSize(du.x(180), du.y(63)));
    EXPECT_EQ(form.Edit->geometry().topLeft(), QPoint(du.x(8), du.y(19)));
    EXPECT_EQ(form.Edit->width(), du.x(164));
    // 38 + 50 + 4 = 92: the two 50 x 14 buttons sit 4 units apart.
    EXPECT_EQ(form.OKBtn->geometry(), QRect(du.x(38), du.y(41), du.x(50), du.y(14)));
    EXPECT_EQ(form.CancelBtn->geometry(), QRect(du.x(92), du.y(41), du.x(50), du.y(14)));
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(form.Edit->maxLength(), 255);
    // The whole starting value is selected, so typing replaces it.
    EXPECT_EQ(form.Edit->selectedText(), QStringLiteral("old.bmp"));
    EXPECT_TRUE(form.OKBtn->isDefault());

    // Through the seam: OK returns even an empty text; Cancel leaves the value.
    ScriptedDialogs dialogs;
    // Answers are used in order: the first is OK with empty text, the second (nullopt) is Cancel.
    dialogs.answerInput(QString());
    dialogs.answerInput(std::nullopt);
    QString value = QStringLiteral("kept");
    EXPECT_TRUE(InputName(dialogs, nullptr, r.caption, r.prompt, value, 0));
    EXPECT_EQ(value, QString());
    value = QStringLiteral("kept");
    // The default, here empty, is written to value before asking, so cancelling leaves value empty
    // rather than "kept".
    EXPECT_FALSE(InputNameDefault(dialogs, nullptr, r.caption, r.prompt, QString(), value, 0));
    EXPECT_EQ(value, QString()) << "the default is set before asking";
    // The first request carried the caller's current value as its text.
    EXPECT_EQ(dialogs.asked()[0].text, QStringLiteral("kept"));
    EXPECT_TRUE(dialogs.unexpected().empty());
}
