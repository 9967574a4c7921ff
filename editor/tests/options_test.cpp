// The display options dialog, run from the editor's command.
#include "colorsel.h"
#include "fixture.h"
#include "toolbox/highlight/oophilit.h"

#include "toolbox/memo/plusmemo.h"
#include "toolbox/modal.h"
#include "toolbox/ui/colorcombo.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

namespace tessaro::test {

using toolbox::THighlightInfo;
using toolbox::TOOPHighlighter;

namespace {

// Everything of the editor the dialog may touch, for exact comparison.
struct Snapshot {
    QColor color, fontColor;
    QString font;
    // The nine highlight classes, in a fixed order, each with all its settings.
    std::vector<THighlightInfo> items;
    std::string keywords;
    std::vector<uint32_t> states; // foreground at every character of the text
    // The defaulted comparison covers every field, so any change the dialog leaves behind breaks
    // equality.
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshot(TfrmEditor &w)
{
    Snapshot s;
    s.color = w.pmmoEditor->Color();
    s.fontColor = w.pmmoEditor->FontColor();
    s.font = w.pmmoEditor->Font().toString();
    TOOPHighlighter &h = *w.oophltEditor;
    s.items = {h.ASMHighlight(), h.CommentBrace(), h.CommentParAst(), h.CommentSingleLine(), h.Directives(),
               h.KeywordsASM(),  h.KeywordsOOP(),  h.Numbers(),      h.Strings()};
    s.keywords = h.Keywords().FormatsToText();
    toolbox::MemoText &t = w.pmmoEditor->memoText();
    for (int p = 0; p < t.paragraphCount(); ++p) {
        // Each paragraph is prepared before its states are read; text highlighted earlier keeps
        // its look (see the Comments test), so the states record what the editor currently shows.
        t.prepareParagraph(p);
        for (int i = 0; i < t.paragraphLength(p); ++i)
            s.states.push_back(t.stateAtChar(p, i).Foreground);
    }
    return s;
}

// Runs `work` on the dialog once it is shown modally.
void whileOpen(std::function<void(TfrmDisplayDialog &)> work)
{
    // The work is handed to whenModal, so whileOpen must be called before the command that shows
    // the dialog; every work in this file ends by closing the dialog, which lets that command
    // return.
    toolbox::testing::whenModal<TfrmDisplayDialog>(std::move(work));
}

void choose(TfrmDisplayDialog &d, const char *entry, int colorIndex)
{
    // The entry is chosen by its displayed text, then the colour by its position in the colour
    // box.
    d.cboAttributes->setCurrentIndex(d.cboAttributes->findText(QLatin1String(entry)));
    d.rxclcboColors->pick(colorIndex);
}

// Positions in the colour box list; the tests below show kYellow as 255,255,0 and kTeal as
// 0,128,128.
constexpr int kBlack = 0, kTeal = 6, kRed = 9, kYellow = 11, kBlue = 12;

// One line with a brace, a parenthesis-star and a line comment, a second with a string, so several
// highlight classes appear in the snapshot.
const char *const kPascal = "procedure P; { brace } (* par *) // line\r\nbegin s := 'x'; end;";

} // namespace

TEST_F(EditorTest, DisplayDialogLayoutAndOpeningState)
{
    open();
    whileOpen([](TfrmDisplayDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("DisplayDialog"));
        EXPECT_EQ(d.size(), QSize(350, 388));
        QStringList entries;
        for (int i = 0; i < d.cboAttributes->count(); ++i)
            entries << d.cboAttributes->itemText(i);
        const QStringList expected{"Assembler Keywords", "Assembler Values",   "Background Color",
                                   "Comments",           "Compiler Directives", "Normal Text",
                                   "Numberical Values",  "OO Pascal Keywords", "String Values"};
        EXPECT_EQ(entries, expected);
        // Comparing with a sorted copy proves the entries are in alphabetical order.
        QStringList sorted = entries;
        sorted.sort();
        EXPECT_EQ(entries, sorted);
        // The dialog opens on the first entry with Black in the colour box.
        EXPECT_EQ(d.cboAttributes->currentText(), QStringLiteral("Assembler Keywords"));
        EXPECT_EQ(d.rxclcboColors->currentText(), QStringLiteral("Black"));
        EXPECT_EQ(d.grpColors->title(), QStringLiteral("&Color"));
        EXPECT_EQ(d.btnFont->text(), QStringLiteral("&Font"));
        EXPECT_TRUE(d.OKBtn->isDefault());
        EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("Cancel"));
        // The sample: thirteen lines, read-only, with a highlighter of its own.
        EXPECT_EQ(d.pmmoSampleText->memoText().paragraphCount(), 13);
        EXPECT_EQ(std::string(d.pmmoSampleText->memoText().paragraphText(4)), "       mov eax,edx;     {Comment}");
        EXPECT_EQ(std::string(d.pmmoSampleText->memoText().paragraphText(12)), "end;");
        EXPECT_TRUE(d.pmmoSampleText->ReadOnly());
        EXPECT_FALSE(d.pmmoSampleText->Options() & toolbox::pmoBackIndent);
        EXPECT_EQ(d.pmmoSampleText->Highlighter(), d.oophlgtSample);
        // The sample's brace comment shows the editor's class.
        toolbox::MemoText &t = d.pmmoSampleText->memoText();
        t.prepareParagraph(4);
        // Offset 26 of paragraph 4 falls inside "{Comment}", whose navy matches the editor's brace
        // comments before any change.
        EXPECT_EQ(t.stateAtChar(4, 26).Foreground, uint32_t(toolbox::clNavy));
        // Rejecting closes the dialog so the triggering command returns.
        d.reject();
    });
    w->actViewDisplayOptions->trigger();
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(EditorTest, DisplayDialogCancelAndUntouchedOkLeaveTheEditorExactlyAsItWas)
{
    open();
    setText(kPascal);
    const Snapshot before = snapshot(*w);
    // The font dialog's answer is scripted so that pressing Font inside the dialog needs no user.
    dialogs.answerFont(QFont(QStringLiteral("DejaVu Serif"), 15));
    whileOpen([](TfrmDisplayDialog &d) {
        choose(d, "Comments", kRed);
        choose(d, "Background Color", kYellow);
        choose(d, "Normal Text", kBlue);
        choose(d, "OO Pascal Keywords", kRed);
        d.btnFont->click();
        d.CancelBtn->click();
    });
    w->actViewDisplayOptions->trigger();
    // Cancel after four colour changes and a font choice leaves every snapshot field equal.
    EXPECT_EQ(snapshot(*w), before);

    whileOpen([](TfrmDisplayDialog &d) { d.OKBtn->click(); });
    w->actViewDisplayOptions->trigger();
    // OK with nothing touched writes nothing and does not mark the text modified; allAnswered
    // confirms the font dialog was really shown earlier.
    EXPECT_EQ(snapshot(*w), before);
    EXPECT_FALSE(memo().modified());
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(EditorTest, DisplayDialogCommentsRedReachesBraceCommentsHighlightedAfterwards)
{
    open();
    setText(kPascal);
    toolbox::MemoText &t = memo().memoText();
    t.prepareParagraph(0);
    const std::string_view p0 = t.paragraphText(0);
    // Offsets of words inside each comment style are taken from the line before any change.
    const int brace = int(p0.find("brace")), par = int(p0.find("par")), line = int(p0.find("line"));
    whileOpen([](TfrmDisplayDialog &d) {
        choose(d, "Comments", kRed);
        // The sample shows it at once.
        toolbox::MemoText &s = d.pmmoSampleText->memoText();
        s.prepareParagraph(4);
        // The sample's brace comment turns red while the dialog is still open.
        EXPECT_EQ(s.stateAtChar(4, 26).Foreground, uint32_t(toolbox::clRed));
        d.OKBtn->click();
    });
    w->actViewDisplayOptions->trigger();
    EXPECT_EQ(w->oophltEditor->CommentBrace().Foreground(), uint32_t(toolbox::clRed));
    EXPECT_EQ(w->oophltEditor->CommentBrace().Style(), toolbox::fsItalic); // only the foreground changes
    // Only brace comments follow the Comments entry; the other two comment classes stay navy.
    EXPECT_EQ(w->oophltEditor->CommentParAst().Foreground(), uint32_t(toolbox::clNavy));
    EXPECT_EQ(w->oophltEditor->CommentSingleLine().Foreground(), uint32_t(toolbox::clNavy));
    // Text highlighted before keeps its look until it is highlighted again: edit the line.
    EXPECT_EQ(t.stateAtChar(0, brace).Foreground, uint32_t(toolbox::clNavy));
    setCaret(0);
    // A space typed at offset 0 shifts the line by one, hence the +1 on each offset after
    // preparing it again.
    type(QStringLiteral(" "));
    t.prepareParagraph(0);
    EXPECT_EQ(t.stateAtChar(0, brace + 1).Foreground, uint32_t(toolbox::clRed));
    EXPECT_EQ(t.stateAtChar(0, par + 1).Foreground, uint32_t(toolbox::clNavy));
    EXPECT_EQ(t.stateAtChar(0, line + 1).Foreground, uint32_t(toolbox::clNavy));
}

TEST_F(EditorTest, DisplayDialogColourBoxFollowsTheEntryAndWritesOnlyRealChanges)
{
    open();
    w->oophltEditor->KeywordsASM().SetForeground(toolbox::clRed);
    w->oophltEditor->Strings().SetForeground(0x123456); // not one of the sixteen
    whileOpen([](TfrmDisplayDialog &d) {
        TOOPHighlighter &h = *d.oophlgtSample;
        // Not synchronised at opening: Black is shown while the entry is red.
        EXPECT_EQ(d.rxclcboColors->currentText(), QStringLiteral("Black"));
        d.rxclcboColors->pick(kBlack); // the colour it shows: nothing is written
        EXPECT_EQ(h.KeywordsASM().Foreground(), uint32_t(toolbox::clRed));
        // Going through another colour and back makes Black a real change, which is then written
        // to the sample's highlighter.
        d.rxclcboColors->pick(kBlue);
        d.rxclcboColors->pick(kBlack);
        EXPECT_EQ(h.KeywordsASM().Foreground(), uint32_t(toolbox::clBlack));

        // Switching entry loads that entry's colour into the box: white for the background.
        d.cboAttributes->setCurrentIndex(d.cboAttributes->findText(QStringLiteral("Background Color")));
        EXPECT_EQ(d.rxclcboColors->currentText(), QStringLiteral("White"));
        d.cboAttributes->setCurrentIndex(d.cboAttributes->findText(QStringLiteral("String Values")));
        EXPECT_EQ(d.rxclcboColors->currentText(), QStringLiteral("White")); // unknown colour: the box stays
        d.cboAttributes->setCurrentIndex(d.cboAttributes->findText(QStringLiteral("OO Pascal Keywords")));
        EXPECT_EQ(d.rxclcboColors->currentText(), QStringLiteral("Teal"));
        // Merely showing the strings entry wrote nothing to it.
        EXPECT_EQ(h.Strings().Foreground(), 0x123456u);

        choose(d, "Background Color", kYellow);
        EXPECT_EQ(d.pmmoSampleText->Color(), QColor(255, 255, 0)); // at once
        choose(d, "Normal Text", kTeal);
        EXPECT_EQ(d.pmmoSampleText->FontColor(), QColor(0, 128, 128));
        d.OKBtn->click();
    });
    w->actViewDisplayOptions->trigger();
    // OK copies the sample's settings to the editor: assembler keywords black, yellow background,
    // teal text.
    EXPECT_EQ(w->oophltEditor->KeywordsASM().Foreground(), uint32_t(toolbox::clBlack));
    EXPECT_EQ(memo().Color(), QColor(255, 255, 0));
    EXPECT_EQ(memo().FontColor(), QColor(0, 128, 128));
}

TEST_F(EditorTest, DisplayDialogFontLastsAcrossARestartTheBackgroundDoesNot)
{
    open();
    dialogs.answerFont(QFont(QStringLiteral("DejaVu Serif"), 15));
    whileOpen([](TfrmDisplayDialog &d) {
        d.btnFont->click();
        // The chosen font reaches the sample at once.
        EXPECT_EQ(d.pmmoSampleText->Font().family(), QStringLiteral("DejaVu Serif"));
        choose(d, "Background Color", kYellow);
        d.OKBtn->click();
    });
    w->actViewDisplayOptions->trigger();
    EXPECT_EQ(memo().Font().family(), QStringLiteral("DejaVu Serif"));
    // The font dialog was the last dialog shown.
    EXPECT_EQ(dialogs.last().kind, ScriptedDialogs::Kind::Font);
    // After the window is destroyed and reopened, the font comes back with its size while the
    // background is white again.
    destroy();
    open();
    EXPECT_EQ(memo().Font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(memo().Font().pointSize(), 15);
    EXPECT_EQ(memo().Color(), QColor(Qt::white));
}

} // namespace tessaro::test
