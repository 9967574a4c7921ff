// The about box and the version resource built into the program.
#include "about.h"
#include "fixture.h"

#include "toolbox/modal.h"
#include "toolbox/ui/linklabel.h"
#include "toolbox/ui/secretpanel.h"
#include "toolbox/versioninfo.h"

#include <QPushButton>
#include <QUrl>

namespace tessaro::test {

// Reads the version resource of the built program file and checks each string value, the joined
// text the about box shows, and the numbers and flags of the fixed block.
TEST(TessaroVersion, ResourceOfTheProgramFile)
{
    toolbox::TVersionInfo v(TESSARO_EXE);
    // An invalid result means no resource could be read, and every check after it would be
    // meaningless, so the test stops here.
    ASSERT_TRUE(v.Valid());
    EXPECT_EQ(v.TranslationKey(), "040904E4");
    EXPECT_EQ(v.ProductVersion(), "0.0.0.4");
    EXPECT_EQ(v.Comments(), "Beta Version");
    // ProductVersion and Comments joined by one space form the version label text that the
    // about-box tests below expect.
    EXPECT_EQ(v.ProductVersion() + " " + v.Comments(), "0.0.0.4 Beta Version");
    const std::pair<const char *, const char *> strings[] = {
        {"FileVersion", "0.0.0.4"},       {"FileDescription", "Tessaro"}, {"ProductName", "Tessaro"},
        {"InternalName", "TESSARO"},      {"OriginalFilename", "TESSARO.EXE"},
        {"CompanyName", "Aurel Vantonder"}, {"LegalCopyright", "Copyright \xc2\xa9 1999 Aurel Vantonder"},
    };
    for (const auto &[name, value] : strings)
        EXPECT_EQ(v.StringValue(name), value) << name;
    const toolbox::VSFixedFileInfo *f = v.FixedFileInfo();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dwFileVersionMS, 0u);
    EXPECT_EQ(f->dwFileVersionLS, 4u);
    EXPECT_EQ(f->dwProductVersionLS, 4u);
    // Masking with dwFileFlagsMask keeps only the flags declared meaningful; exactly the
    // prerelease flag must remain.
    EXPECT_EQ(f->dwFileFlags & f->dwFileFlagsMask, uint32_t(toolbox::VS_FF_PRERELEASE));
    EXPECT_EQ(f->dwFileOS, uint32_t(toolbox::VOS__WINDOWS32));
    EXPECT_EQ(f->dwFileType, uint32_t(toolbox::VFT_APP));
}

TEST(AboutBox, ShowsThisProgramsVersionAndCopyright)
{
    // The default constructor reads the running executable, and this test program is linked with
    // the same resource.
    TAboutBox box; // this test program carries tessaro's resource
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
    // The sizes are exact, so a change to the box's layout or fonts fails these checks.
    EXPECT_EQ(box.size(), QSize(387, 266));
    EXPECT_EQ(box.rxscPanelAbout->size(), QSize(369, 217));
    EXPECT_EQ(box.rxlblTitle->text(), QStringLiteral("Tessaro"));
    EXPECT_EQ(box.rxlblVersion->text(), QStringLiteral("0.0.0.4 Beta Version"));
    EXPECT_EQ(box.RxlblCopyRight->text(), QStringLiteral("Copyright \u00a9 1999 Aurel Vantonder"));
    // Splitting on newlines gives three parts, so the contact text holds exactly two line breaks.
    EXPECT_EQ(box.lblContactInfo->text().split(QLatin1Char('\n')).size(), 3);
    EXPECT_TRUE(box.lblContactInfo->text().contains(QStringLiteral("World-Wide Web:")));
    EXPECT_TRUE(box.lblLicense->text().contains(QStringLiteral("copyrighted freeware")));
    EXPECT_EQ(box.Image1->pixmap().size(), QSize(64, 64));
    EXPECT_TRUE(box.OKButton->isDefault());
}

TEST(AboutBox, FileWithoutResourceGivesEmptyCopyrightAndASpace)
{
    toolbox::testing::TempDir dir;
    writeAll(dir.file("plain"), "no resource here");
    TAboutBox box(nullptr, QString::fromStdString(dir.file("plain")));
    EXPECT_EQ(box.RxlblCopyRight->text(), QString());
    EXPECT_EQ(box.rxlblVersion->text(), QStringLiteral(" "));
}

TEST(AboutBox, LinksOpenMailWebAndIcqAddresses)
{
    QStringList opened;
    // The third argument replaces the opening of URLs, so each click records its address instead
    // of starting a mail client or browser.
    TAboutBox box(nullptr, QString(), [&](const QUrl &u) { opened << u.toString(); });
    box.show();
    // The point (3, 3) lies inside each label's text, where a click counts as following the link.
    for (toolbox::ui::LinkLabel *l : {box.lblEMail, box.lblWWW, box.lblICQ})
        QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("mailto:aurel.vantonder@example.org"),
                                   QStringLiteral("https://www.example.org/tessaro/"),
                                   QStringLiteral("https://icq.im/10427735")}));
    EXPECT_EQ(box.lblEMail->text(), QStringLiteral("aurel.vantonder@example.org"));
    EXPECT_EQ(box.lblICQ->text(), QStringLiteral("10427735"));
    // A link click is no double-click of the panel.
    EXPECT_FALSE(box.rxscPanelAbout->Active());
}

// A double-click on the title switches the hidden text on and hides the other labels. A
// double-click on the panel switches it off and shows them again, and OK also switches it off
// before accepting.
TEST(AboutBox, DoubleClickSwitchesTheHiddenTextAndOkSwitchesItOff)
{
    TAboutBox box;
    box.show();
    EXPECT_FALSE(box.rxscPanelAbout->Active());
    QTest::mouseDClick(box.rxlblTitle, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box.rxscPanelAbout->Active());
    EXPECT_TRUE(box.lblEMail->isHidden());
    QTest::mouseDClick(box.rxscPanelAbout, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(box.rxscPanelAbout->Active());
    EXPECT_FALSE(box.lblEMail->isHidden());
    EXPECT_FALSE(box.rxlblTitle->isHidden());
    QTest::mouseDClick(box.lblLicense, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(box.rxscPanelAbout->Active());
    box.OKButton->click();
    EXPECT_FALSE(box.rxscPanelAbout->Active());
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // The one-liners come each with an empty line after it.
    const QStringList text = TAboutBox::hiddenText();
    // At least six text lines, each paired with its empty line, must be present.
    ASSERT_GE(text.size(), 12);
    for (int i = 0; i < text.size(); i += 2) {
        EXPECT_FALSE(text[i].isEmpty()) << i;
        EXPECT_EQ(text[i + 1], QString()) << i;
    }
}

// Each trigger must open a new, modal box whose hidden text starts switched off, and no box may
// stay behind as a child of the window afterwards.
TEST_F(EditorTest, AboutCommandShowsTheBoxModallyEachTimeFresh)
{
    open();
    int shown = 0;
    // whenModal handles only the next modal dialog, so it is armed again before every trigger.
    auto closeIt = [&] {
        toolbox::testing::whenModal<TAboutBox>([&](TAboutBox &box) {
            ++shown;
            EXPECT_FALSE(box.rxscPanelAbout->Active()); // the hidden text starts switched off
            EXPECT_EQ(box.rxlblVersion->text(), QStringLiteral("0.0.0.4 Beta Version"));
            // Switching the hidden text on and then closing shows that the box can close while its
            // text scrolls.
            box.rxscPanelAboutDblClick();
            box.close(); // while the text scrolls
        });
    };
    closeIt();
    w->HelpAbout1->trigger();
    closeIt();
    w->HelpAbout1->trigger();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(w->findChildren<TAboutBox *>().size(), 0);
}

} // namespace tessaro::test
