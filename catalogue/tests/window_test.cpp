// The main window and its commands, driven through the seams in a temporary
// program folder: scripted boxes and dialogs, modal forms answered in place.
#include "about.h"
#include "glyra/datafile.h"
#include "import.h"
#include "main.h"
#include "paste.h"
#include "glyra/pictureclipboard.h"
#include "view.h"

#include "toolbox/inifile.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include "toolbox/ui/linklabel.h"
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace glyra;
using namespace toolbox::ui;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;

namespace {

// Builds the path of a fixture file inside the folder given by the TOOLBOX_TEST_DATA definition.
std::string data(const char *name) { return std::string(TOOLBOX_TEST_DATA) + "/" + name; }

// Encodes a solid image as BMP bytes in memory. They are returned as std::string, the form
// TGlyraPicture::Assign takes.
std::string bmpOf(QColor color, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Same as bmpOf but PNG, returned as QByteArray for QMimeData::setData.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A catalogue folder made through the core: topics of the named bitmaps.
void makeCatalogue(const std::string &folder, const std::vector<std::pair<std::string, std::vector<std::string>>> &topics)
{
    CatalogueFiles files(folder);
    // The data file is removed first so CreateDataFile starts it afresh when one folder is filled
    // more than once, as the batch test does.
    std::filesystem::remove(files.DataFileName());
    CreateDataFile(files.DataFileName());
    TGlyraPicture picture;
    // Shade steps by 10 and wraps at 200, and the width is 20 + shade % 7, so neighbouring
    // pictures differ in bytes. For example, shade 0 gives width 20 and shade 10 gives width 23.
    int shade = 0;
    for (const auto &[name, items] : topics) {
        // Add returns the index of the appended topic, which is turned back into the topic pointer
        // here.
        TTopic *topic = files.Topics.Topics(files.Topics.Add(std::make_unique<TTopic>(name)));
        for (const std::string &item : items) {
            picture.Assign(TPictureKind::Bitmap, bmpOf(QColor(shade, 40, 200 - shade), QSize(20 + shade % 7, 12)));
            shade = (shade + 10) % 200;
            // Whatever AppendToDataFile returns for the new record is what the topic stores with
            // the item's name.
            topic->AddBmp(item, picture.AppendToDataFile(files.DataFileName()));
        }
    }
    // Without this the folder would hold records but no list naming them.
    files.SaveList();
}

// Topic names and each topic's item names, in list order. The defaulted == lets a whole catalogue
// be compared in one check.
struct Names {
    std::vector<std::string> topics;
    std::vector<std::vector<std::string>> items;
    bool operator==(const Names &) const = default;
};

// Walks the topics by index and each topic's items by index, so the order in the result is the
// list order.
Names namesOf(const TTopicList &topics)
{
    Names n;
    for (int t = 0; t < topics.Count(); ++t) {
        n.topics.push_back(topics.Topics(t)->Name);
        n.items.emplace_back();
        for (int i = 0; i < topics.Topics(t)->Items.Count(); ++i)
            n.items.back().push_back(topics.Topics(t)->Items.Items(i)->Name);
    }
    return n;
}

// Loads the list file through a fresh CatalogueFiles, so the result shows only what was saved, not
// what the window holds in memory.
Names namesOnDisk(const std::string &folder)
{
    CatalogueFiles files(folder);
    files.LoadList();
    return namesOf(files.Topics);
}

// Each test gets a temporary program folder and a window whose services are replaced: scripted
// dialogs, a beep counter, a modal runner that answers from a queue, and a URL recorder.
class Window : public ::testing::Test {
protected:
    std::unique_ptr<TMainForm> open()
    {
        TMainForm::Services s;
        s.dialogs = &dialogs;
        s.dataFolder = dir.path();
        s.beep = [this] { ++beeps; };
        // Every modal dialog's object name is recorded. It is then answered by the oldest queued
        // function, so answers must be pushed in the order the dialogs appear. A modal with
        // nothing queued fails the test and is rejected.
        s.showModal = [this](QDialog &d) {
            modals.push_back(d.objectName());
            if (!answers.empty()) {
                auto answer = std::move(answers.front());
                answers.erase(answers.begin());
                return answer(d);
            }
            ADD_FAILURE() << "unexpected dialog " << d.objectName().toStdString();
            return int(QDialog::Rejected);
        };
        // URLs are collected instead of being opened.
        s.openUrl = [this](const QString &url) { opened.append(url); };
        auto form = std::make_unique<TMainForm>(s);
        form->show();
        return form;
    }
    std::string file(const char *name) const { return dir.file(name); }
    // Checks that every scripted answer was used, no request came unscripted, and no modal answer
    // was left over.
    void expectAllAnswered()
    {
        EXPECT_TRUE(dialogs.allAnswered());
        // The streamed text is only built when the check fails, so front() is never reached on an
        // empty list.
        EXPECT_TRUE(dialogs.unexpected().empty()) << dialogs.unexpected().front().toStdString();
        EXPECT_TRUE(answers.empty());
    }
    // Texts of the message boxes alone, in the order they were asked; input, file and folder
    // requests are left out.
    QList<QString> messages() const
    {
        QList<QString> out;
        for (const auto &a : dialogs.asked())
            if (a.kind == ScriptedDialogs::Kind::Message)
                out.append(a.message.text);
        return out;
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    int beeps = 0;
    QStringList modals, opened;
    std::vector<std::function<int(QDialog &)>> answers;
};

} // namespace

TEST_F(Window, FirstStartInAnEmptyFolder)
{
    {
        auto w = open();
        // A new data file holds only its four-byte header.
        EXPECT_EQ(readAll(file("glyra.dat")), "GYD1");
        EXPECT_EQ(w->TopicListBox->count(), 0);
        EXPECT_EQ(w->TopicBtn->Caption(), QStringLiteral(" Topics (0):"));
        EXPECT_EQ(w->BmpBtn->Caption(), QStringLiteral(" Images (0):"));
        EXPECT_TRUE(w->PreviewLabel->text().isEmpty());
        EXPECT_TRUE(w->PreviewImage->Image().isNull());
        EXPECT_FALSE(w->SaveChangesBtn->isEnabled());
        EXPECT_TRUE(w->TopicSideActive);
        EXPECT_TRUE(w->TopicBtn->Lowered());
        EXPECT_FALSE(w->CenterPreview) << "no settings file: the preview is not centred";
        EXPECT_EQ(w->AddBtn->toolTip(), QStringLiteral("Add"));
        EXPECT_EQ(w->FitPreviewImageBtn->toolTip(), QStringLiteral("Fit preview image on/off"));
        // Closing the window is what writes the ini file checked below.
        w->close();
    }
    EXPECT_FALSE(std::filesystem::exists(file("glyra.lst"))) << "nothing changed, nothing written";
    EXPECT_TRUE(std::filesystem::exists(file("glyra.ini")));
    expectAllAnswered();
}

TEST_F(Window, ASecondWindowOnTheSameCatalogueDoesNotOpen)
{
    makeCatalogue(dir.path(), {{"t", {"a"}}});
    auto first = open();
    TMainForm::Services s;
    // The second window gets its own scripted dialogs, so its error box cannot use the fixture's
    // answers.
    ScriptedDialogs second;
    second.answerMessage(mrOk);
    s.dialogs = &second;
    s.dataFolder = dir.path();
    // A short lock wait keeps the test quick while the first window still holds the catalogue.
    s.lockWait = std::chrono::milliseconds(50);
    {
        TMainForm other(s);
        EXPECT_TRUE(other.InUse);
        EXPECT_EQ(second.last().message.text,
                  QStringLiteral("the catalogue in %1 is in use by another program").arg(QString::fromStdString(dir.path())));
        EXPECT_EQ(second.last().message.type, MsgDlgType::Error);
    }
    EXPECT_FALSE(std::filesystem::exists(file("glyra.ini"))) << "the window that did not open saves nothing";
    // Destroying the first window is what writes the settings file.
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(file("glyra.ini")));
}

TEST_F(Window, AddRenameAndDeleteTopics)
{
    auto w = open();
    // Ctrl+Add with no topic: the list error, nothing added.
    dialogs.answerInput(QStringLiteral("x"));
    dialogs.answerMessage(mrOk);
    w->Run([&] { w->AddBtnClick(true); });
    EXPECT_EQ(messages().back(), QStringLiteral("List index out of bounds (-1)"));
    EXPECT_EQ(w->Topics.Count(), 0);
    for (const char *name : {"A", "C"}) {
        dialogs.answerInput(QString::fromLatin1(name));
        w->AddBtnClick(false);
    }
    EXPECT_EQ(w->CurrentTopic(), 1) << "appended topics become current";
    dialogs.answerInput(QStringLiteral("B"));
    // B goes in at index 1, before C, and becomes current there.
    w->AddBtnClick(true); // before C
    EXPECT_EQ(w->CurrentTopic(), 1);
    dialogs.answerInput(QString()); // empty name: nothing
    w->AddBtnClick(false);
    dialogs.answerInput(std::nullopt); // Cancel: nothing
    w->AddBtnClick(false);
    // Neither the empty name nor Cancel added anything, so the three names remain.
    EXPECT_EQ(namesOf(w->Topics).topics, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(w->TopicBtn->Caption(), QStringLiteral(" Topics (3):"));
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("Add topic"));
    EXPECT_EQ(dialogs.last().prompt, QStringLiteral("Name:"));

    // Unlike adding, renaming accepts an empty name and counts as a change that enables saving.
    dialogs.answerInput(QString()); // rename to an empty name
    w->RenameBtnClick();
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("Rename topic"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("B"));
    EXPECT_EQ(w->Topics.Topics(1)->Name, "");
    EXPECT_TRUE(w->SaveChangesBtn->isEnabled());

    // No mark: asks about the current topic; Cancel leaves no mark behind.
    dialogs.answerMessage(mrCancel);
    w->DeleteBtnClick();
    // The empty name shows as '' in the question.
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Do you really want to delete the selected topic ''?"));
    EXPECT_EQ(dialogs.last().message.buttons, mbOKCancel);
    EXPECT_EQ(dialogs.last().message.type, MsgDlgType::Confirmation);
    EXPECT_EQ(w->TopicListBox->MarkedCount(), 0);
    dialogs.answerMessage(mrOk);
    // Deletes the empty-named topic at index 1; index 1 is then C, which stays current.
    w->DeleteBtnClick();
    EXPECT_EQ(namesOf(w->Topics).topics, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(w->CurrentTopic(), 1);
    expectAllAnswered();
}

TEST_F(Window, DeleteMarkedTopicsWhereverTheCurrentOneIs)
{
    makeCatalogue(dir.path(), {{"t0", {}}, {"t1", {"p"}}, {"t2", {}}, {"t3", {}}, {"t4", {}}});
    auto w = open();
    // Marks t0, t2 and t4 while t3 is current, so the marks and the current topic differ.
    for (int i : {0, 2, 4})
        w->TopicListBox->SetMarked(i, true);
    w->SetCurrentTopic(3);
    dialogs.answerMessage(mrOk);
    w->DeleteTopics();
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Do you really want to delete the 3 selected topics?"));
    EXPECT_EQ(namesOf(w->Topics).topics, (std::vector<std::string>{"t1", "t3"}));
    // Two deleted topics, t0 and t2, were above t3, so its index goes from 3 to 1.
    EXPECT_EQ(w->CurrentTopic(), 1) << "t3 stays current at its new index";
    EXPECT_EQ(w->TopicListBox->MarkedCount(), 0);
    // Topic deletion sets DataChanged even though none of the deleted topics held a picture.
    EXPECT_TRUE(w->Files.DataChanged);
    expectAllAnswered();
}

TEST_F(Window, FilesDroppedOnTheThirdTopicAnsweredNo)
{
    makeCatalogue(dir.path(), {{"one", {}}, {"two", {}}, {"three", {}}});
    auto w = open();
    // The centre of row 2's rectangle, so the drop lands on "three".
    const QRect r = w->TopicListBox->visualRect(w->TopicListBox->model()->index(2, 0));
    dialogs.answerMessage(mrNo);
    w->TopicListBoxDropFiles(r.center(), {QString::fromStdString(data("rgb24.bmp")), QString::fromStdString(data("python.ico"))});
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Add 2 image(s) to 'three'?"));
    EXPECT_EQ(dialogs.last().message.buttons, mbYesNo);
    // Answering No adds nothing, but the drop target has already become the current topic.
    EXPECT_EQ(w->CurrentTopic(), 2);
    EXPECT_EQ(w->LastTopicIndex, 2);
    EXPECT_EQ(w->Topics.TotalBmpCount(), 0);
    // Below the last topic nothing is asked.
    w->TopicListBoxDropFiles(QPoint(5, w->TopicListBox->viewport()->height() - 2), {QStringLiteral("/x.bmp")});
    expectAllAnswered();
}

TEST_F(Window, PictureDragsOnlyOntoAnotherExistingTopic)
{
    makeCatalogue(dir.path(), {{"one", {"a", "b"}}, {"two", {}}});
    auto w = open();
    auto centre = [&](int row) { return w->TopicListBox->visualRect(w->TopicListBox->model()->index(row, 0)).center(); };
    // Row 0 is the current topic here, so dragging onto it is refused.
    EXPECT_FALSE(w->TopicDragOver(centre(0))) << "the current topic";
    EXPECT_TRUE(w->TopicDragOver(centre(1)));
    EXPECT_FALSE(w->TopicDragOver(QPoint(5, w->TopicListBox->viewport()->height() - 2))) << "below the last";
    w->BmpListView->SelectAll();
    dialogs.answerMessage(mrOk);
    // Moves both selected pictures to "two". The current topic stays "one", which is left empty.
    w->MovePicturesToTopic(1);
    EXPECT_EQ(dialogs.last().message.text,
              QStringLiteral("Do you really want to move the 2 selected images to 'two'?"));
    EXPECT_EQ(namesOf(w->Topics).items, (std::vector<std::vector<std::string>>{{}, {"a", "b"}}));
    EXPECT_EQ(w->CurrentTopic(), 0);
    EXPECT_EQ(w->BmpListView->ItemCount(), 0);
    EXPECT_EQ(w->BmpBtn->Caption(), QStringLiteral(" Images (0):"));
    // Only the list changes; the records keep their places in the data file.
    EXPECT_FALSE(w->Files.DataChanged) << "moving touches no record";
    expectAllAnswered();
}

TEST_F(Window, MovingAPictureKeepsItSelectedWithoutReloadingThePreview)
{
    makeCatalogue(dir.path(), {{"t", {"a", "b", "c"}}});
    auto w = open();
    w->SetTopicSideActive(false);
    w->BmpListView->SelectOnly(0);
    // The cache key identifies the shown image, so an unchanged key after the move means the
    // preview was not reloaded.
    const qint64 shown = w->PreviewImage->Image().cacheKey();
    ASSERT_FALSE(w->PreviewImage->Image().isNull());
    // Moves "a" from row 0 to row 1, and the selection follows it.
    w->DownBtnClick();
    EXPECT_EQ(namesOf(w->Topics).items[0], (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(w->BmpListView->Caption(1), QStringLiteral("a"));
    EXPECT_EQ(w->BmpListView->SelectedRows(), QList<int>{1});
    EXPECT_EQ(w->PreviewImage->Image().cacheKey(), shown);
    w->UpBtnClick();
    w->UpBtnClick(); // already first: nothing moves
    EXPECT_EQ(namesOf(w->Topics).items[0], (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(w->BmpListView->SelectedRows(), QList<int>{0});
    // Order changes mark the list as changed but never the data.
    EXPECT_TRUE(w->Files.ListChanged);
    EXPECT_FALSE(w->Files.DataChanged);
}

TEST_F(Window, BatchOfFiveWithABadSecondFile)
{
    const std::string bad = file("bad.bmp");
    toolbox::testing::writeAll(bad, "BM not a bitmap");
    const QStringList batch = {QString::fromStdString(data("rgb24.bmp")), QString::fromStdString(bad),
                               QString::fromStdString(data("python.ico")), QString::fromStdString(data("pal8.bmp")),
                               QString::fromStdString(data("TestRoundRect.wmf"))};
    // Yes continues past the bad file and Cancel stops the batch. Each round rebuilds the
    // catalogue and clears the script, so asked()[0] and asked()[1] belong to that round.
    for (ModalResult answer : {mrYes, mrCancel}) {
        // Removes the previous round's list file; makeCatalogue replaces the data file itself.
        std::filesystem::remove(file("glyra.lst"));
        makeCatalogue(dir.path(), {{"t", {}}});
        dialogs.clear();
        auto w = open();
        // With the picture side active, Add opens the file dialog instead of asking for a topic
        // name.
        w->SetTopicSideActive(false);
        dialogs.answerOpen(batch);
        dialogs.answerMessage(answer);
        w->AddBtnClick(false);
        EXPECT_EQ(dialogs.asked()[0].file.fileName, QStringLiteral("*.bmp;*.ico;*.emf;*.wmf"));
        EXPECT_EQ(dialogs.asked()[0].file.filter, QStringLiteral("All (*.bmp, *.ico, *.emf, *.wmf)|*.bmp;*.ico;*.emf;*.wmf"));
        const MessageRequest &warning = dialogs.asked()[1].message;
        EXPECT_EQ(warning.text, QStringLiteral("Error loading image file: '%1'.\n\nContinue loading images?").arg(QString::fromStdString(bad)));
        EXPECT_EQ(warning.type, MsgDlgType::Warning);
        EXPECT_EQ(warning.buttons, mbYes | mbCancel);
        // Only rgb24.bmp came before the bad file, so Cancel keeps just that one.
        const std::vector<std::string> expected = answer == mrYes
            ? std::vector<std::string>{"rgb24.bmp", "python.ico", "pal8.bmp", "TestRoundRect.wmf"}
            : std::vector<std::string>{"rgb24.bmp"};
        EXPECT_EQ(namesOnDisk(dir.path()).items[0], expected) << "the list file is written after the batch";
        EXPECT_EQ(w->BmpListView->ItemCount(), int(expected.size()));
        expectAllAnswered();
        // The window is destroyed before the next round rewrites its files.
        w.reset();
    }
}

TEST_F(Window, SaveChangesWithNothingAndWithRenamesOnly)
{
    makeCatalogue(dir.path(), {{"t", {"a"}}});
    const std::string dat = readAll(file("glyra.dat"));
    auto w = open();
    std::filesystem::remove(file("glyra.lst"));
    // F2 saves. The list file was deleted and nothing had changed, so it must not reappear.
    QTest::keyClick(w->TopicListBox, Qt::Key_F2);
    EXPECT_FALSE(std::filesystem::exists(file("glyra.lst"))) << "F2 with nothing changed writes nothing";
    w->SetTopicSideActive(false);
    w->BmpListView->SelectOnly(0);
    dialogs.answerInput(QStringLiteral("renamed.bmp"));
    w->RenameBtnClick();
    EXPECT_EQ(dialogs.last().caption, QStringLiteral("Rename image"));
    EXPECT_EQ(w->BmpListView->Caption(0), QStringLiteral("renamed.bmp"));
    QTest::keyClick(w->BmpListView, Qt::Key_F2);
    EXPECT_EQ(namesOnDisk(dir.path()).items[0], std::vector<std::string>{"renamed.bmp"});
    // The data file is compared byte for byte with its state before the window opened.
    EXPECT_EQ(readAll(file("glyra.dat")), dat) << "a rename rewrites no record";
    EXPECT_FALSE(w->SaveChangesBtn->isEnabled());
    // A rename of a row the list does not have is refused.
    EXPECT_THROW(w->SetPictureName(0, 5, QStringLiteral("x")), toolbox::Exception);
    expectAllAnswered();
}

TEST_F(Window, DeletingPicturesCompactsAtTheSave)
{
    makeCatalogue(dir.path(), {{"t", {"a", "b", "c", "d"}}});
    auto w = open();
    w->SetTopicSideActive(false);
    auto *sel = w->BmpListView->selectionModel();
    for (int r : {1, 3})
        sel->select(w->BmpListView->model()->index(r, 0), QItemSelectionModel::Select);
    dialogs.answerMessage(mrOk);
    QTest::keyClick(w->BmpListView, Qt::Key_Delete);
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Do you really want to delete the 2 selected images?"));
    EXPECT_EQ(namesOf(w->Topics).items[0], (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(w->BmpBtn->Caption(), QStringLiteral(" Images (2):"));
    w->BmpListView->SelectOnly(1);
    dialogs.answerMessage(mrOk);
    w->DeletePictures();
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("Do you really want to delete the selected image 'c'?"));
    // The save rewrites the data file with only the remaining record.
    w->SaveChanges();
    // The data file holds exactly the remaining record.
    CatalogueFiles files(dir.path());
    files.LoadList();
    ASSERT_EQ(files.Topics.TotalBmpCount(), 1);
    DataFileReader reader(files.DataFileName());
    // Offset 4 is right after the four-byte header, and the file size equals header plus that one
    // record, so no deleted record survives.
    EXPECT_EQ(files.Topics.Bmp(0, 0)->Offset, 4);
    EXPECT_TRUE(VerifyRecord(reader, 4).empty());
    EXPECT_EQ(reader.size(), 4 + reader.ReadRawRecord(4).size());
    expectAllAnswered();
}

TEST_F(Window, ThePreviewAndTheListDisagree)
{
    makeCatalogue(dir.path(), {{"t", {"a", "b"}}});
    auto w = open();
    // The topic loses its second picture while the view still shows two rows, so selecting row 1
    // points past the topic's only item.
    w->Topics.Topics(0)->DeleteBmp(1); // behind the list's back
    w->BmpListView->SelectOnly(1);
    // The window beeps and clears the preview instead of showing a picture that no longer exists.
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(w->PreviewImage->Image().isNull());
    EXPECT_TRUE(w->PreviewLabel->text().isEmpty());
}

TEST_F(Window, SettingsSurviveARestartAndLangChoosesTheTexts)
{
    {
        toolbox::IniFile ini(file("glyra.ini"));
        // Lang 1 switches captions and tooltips to the second set of texts checked below.
        ini.writeInteger("Lang", "Lang", 1);
        ini.writeBool("Options", "CenterPreviewImage", false);
    }
    {
        auto w = open();
        EXPECT_EQ(w->TopicBtn->Caption(), QStringLiteral(" Разделы (0):"));
        EXPECT_EQ(w->HelpBtn->toolTip(), QStringLiteral("О программе"));
        EXPECT_FALSE(w->CenterPreview);
        // Changes three options through the window so that closing writes them.
        w->SetFitPreview(true);
        w->SetViewStyle(2);
        w->SetShowProgressBar(false);
        w->setGeometry(40, 50, 600, 430);
        w->close();
    }
    toolbox::IniFile ini(file("glyra.ini"));
    EXPECT_EQ(ini.readString("Options", "FitPreviewImage", ""), "1");
    EXPECT_EQ(ini.readString("Options", "MultipleViewStyle", ""), "2");
    EXPECT_EQ(ini.readString("Options", "ShowSmallProgressBar", ""), "0");
    EXPECT_FALSE(ini.readString("Placement", "NormPos", "").empty());
    EXPECT_FALSE(ini.readString("ViewPlacement", "NormPos", "").empty());
    // CenterPreviewImage is not among the keys written on exit, so the value set before the run
    // stays.
    EXPECT_EQ(ini.readString("Options", "CenterPreviewImage", ""), "0") << "never written, kept";
    auto w = open();
    EXPECT_TRUE(w->FitPreview);
    EXPECT_TRUE(w->FitPreviewImageBtn->isChecked());
    EXPECT_EQ(w->ViewStyle, 2);
    EXPECT_TRUE(w->ListBtn->isChecked());
    EXPECT_EQ(w->BmpListView->ViewStyle(), TViewStyle::List);
    // The progress bar is hidden, as the saved option asks.
    EXPECT_FALSE(w->BmpProgressBar->isVisibleTo(w.get()));
    // The size comes back from the saved placement.
    EXPECT_EQ(w->geometry().size(), QSize(600, 430));
}

TEST_F(Window, CtrlTabMovesTheFocusOrTheActiveSide)
{
    auto w = open();
    // The window must be the active one for focus checks to report true.
    QApplication::setActiveWindow(w.get());
    w->TopicListBox->setFocus();
    // Ctrl+Tab moves the focus to the picture list and makes that side active; a second Ctrl+Tab
    // goes back.
    QTest::keyClick(w->TopicListBox, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(w->BmpListView->hasFocus());
    EXPECT_FALSE(w->TopicSideActive);
    EXPECT_TRUE(w->BmpBtn->Lowered());
    QTest::keyClick(w->BmpListView, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(w->TopicListBox->hasFocus());
    EXPECT_TRUE(w->TopicSideActive);
}

TEST_F(Window, ImportTopics)
{
    makeCatalogue(dir.path(), {{"mine", {"m"}}});
    TempDir other;
    makeCatalogue(other.path(), {{"x", {"x1", "x2"}}, {"empty", {}}, {"y", {"y1"}}});
    TempDir bare;
    auto w = open();
    // A folder without a list file.
    dialogs.answerFolder(QString::fromStdString(bare.path()));
    // The bare folder has no list file, so a warning is shown. Its text adds a trailing slash to
    // the folder.
    dialogs.answerMessage(mrOk);
    w->ImportTopics();
    EXPECT_EQ(dialogs.asked()[0].caption, QStringLiteral("Select folder containing Glyra data files for import."));
    EXPECT_EQ(dialogs.last().message.text,
              QStringLiteral("Folder '%1/' doesn't contain Glyra data files!").arg(QString::fromStdString(bare.path())));
    EXPECT_EQ(dialogs.last().message.type, MsgDlgType::Warning);
    // Nothing checked: nothing changes, nothing is written.
    const std::string list = readAll(file("glyra.lst")), dat = readAll(file("glyra.dat"));
    dialogs.answerFolder(QString::fromStdString(other.path()));
    // Accepting the form with no topic checked must change neither file.
    answers.push_back([](QDialog &d) {
        auto &form = static_cast<TImportForm &>(d);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Add new topics"));
        EXPECT_EQ(form.NewTopicListBox->count(), 3);
        EXPECT_EQ(form.NewTopicListBox->currentRow(), 0);
        EXPECT_EQ(form.SelectAllBtn->text(), QStringLiteral("&Select all"));
        return int(QDialog::Accepted);
    });
    w->ImportTopics();
    // The folder dialog starts at the last folder chosen, even though that import failed.
    EXPECT_EQ(dialogs.asked().back().text, QString::fromStdString(bare.path())) << "starts at the last folder";
    EXPECT_EQ(readAll(file("glyra.lst")), list);
    EXPECT_EQ(readAll(file("glyra.dat")), dat);
    // The empty topic and y: appended, pictures copied, the list written.
    dialogs.answerFolder(QString::fromStdString(other.path()));
    answers.push_back([](QDialog &d) {
        auto &form = static_cast<TImportForm &>(d);
        // Checks rows 1 and 2, "empty" and "y", of x, empty and y.
        form.SetChecked(1, true);
        form.SetChecked(2, true);
        return int(QDialog::Accepted);
    });
    w->ImportTopics();
    EXPECT_EQ(namesOnDisk(dir.path()),
              (Names{{"mine", "empty", "y"}, {{"m"}, {}, {"y1"}}}));
    // After appending, index 2 ("y") is current and its one picture is listed.
    EXPECT_EQ(w->CurrentTopic(), 2);
    EXPECT_EQ(w->BmpListView->ItemCount(), 1);
    // The catalogue's own folder, everything: copies appended again.
    const auto before = std::filesystem::file_size(file("glyra.dat"));
    dialogs.answerFolder(QString::fromStdString(dir.path()));
    // Importing the catalogue's own topics appends copies of every topic after the originals.
    answers.push_back([](QDialog &d) {
        static_cast<TImportForm &>(d).SelectAllBtn->click();
        return int(QDialog::Accepted);
    });
    w->ImportTopics();
    EXPECT_EQ(namesOnDisk(dir.path()).topics, (std::vector<std::string>{"mine", "empty", "y", "mine", "empty", "y"}));
    EXPECT_GT(std::filesystem::file_size(file("glyra.dat")), before);
    CatalogueFiles files(dir.path());
    files.LoadList();
    DataFileReader reader(files.DataFileName());
    // The copy is a new record at its own offset whose payload equals the original's.
    EXPECT_NE(files.Topics.Bmp(3, 0)->Offset, files.Topics.Bmp(0, 0)->Offset);
    EXPECT_EQ(reader.ReadRecord(files.Topics.Bmp(3, 0)->Offset).payload, reader.ReadRecord(files.Topics.Bmp(0, 0)->Offset).payload);
    expectAllAnswered();
}

TEST_F(Window, ImportFromADamagedDataFileKeepsTheFilesConsistent)
{
    makeCatalogue(dir.path(), {{"mine", {}}});
    TempDir other;
    makeCatalogue(other.path(), {{"x", {"x1", "x2", "x3"}}});
    // Cut the source's data file inside its second record.
    {
        CatalogueFiles files(other.path());
        files.LoadList();
        // Cuts the file 10 bytes into x2's record, so x1 can be read but x2 cannot.
        std::filesystem::resize_file(files.DataFileName(), size_t(files.Topics.Bmp(0, 1)->Offset + 10));
    }
    auto w = open();
    dialogs.answerFolder(QString::fromStdString(other.path()));
    answers.push_back([](QDialog &d) {
        static_cast<TImportForm &>(d).SelectAll();
        return int(QDialog::Accepted);
    });
    dialogs.answerMessage(mrOk);
    // Run shows the read error in the box answered by the queued mrOk.
    w->Run([&] { w->ImportTopics(); });
    EXPECT_EQ(messages().back(), QStringLiteral("Stream read error"));
    EXPECT_EQ(dialogs.last().message.type, MsgDlgType::Error);
    // What was copied is listed, and every listed record reads back.
    CatalogueFiles files(dir.path());
    files.LoadList();
    // Only x1 was copied before the failure, and the list names just that picture.
    EXPECT_EQ(namesOf(files.Topics), (Names{{"mine", "x"}, {{}, {"x1"}}}));
    DataFileReader reader(files.DataFileName());
    EXPECT_TRUE(VerifyRecord(reader, files.Topics.Bmp(1, 0)->Offset).empty());
    // False here means the list holding x1 was already written during the import.
    EXPECT_FALSE(w->Files.ListChanged);
    expectAllAnswered();
}

TEST_F(Window, PasteNamesPerKindAndAnEmptyName)
{
    makeCatalogue(dir.path(), {{"t", {}}});
    auto w = open();
    // Each kind is put on the clipboard in its own format: a bitmap as PNG, an icon as raw bytes
    // under kDelphiIconFormat, and a metafile as EMF bytes.
    struct Case { std::string file; TPictureKind kind; const char *name; } cases[] = {
        {data("rgb24.bmp"), TPictureKind::Bitmap, "NewImage.bmp"},
        {data("python.ico"), TPictureKind::Icon, "NewImage.ico"},
        {data("TestDrawLine.emf"), TPictureKind::Metafile, "NewImage.emf"},
    };
    int added = 0;
    for (const Case &c : cases) {
        TGlyraPicture picture;
        picture.Assign(c.kind, readAll(c.file));
        // setMimeData gives the clipboard ownership of this object, so it is not deleted here.
        auto *mime = new QMimeData;
        if (c.kind == TPictureKind::Bitmap)
            mime->setData(QStringLiteral("image/png"), pngOf(QImage(QString::fromStdString(c.file))));
        else if (c.kind == TPictureKind::Icon)
            mime->setData(QString::fromLatin1(kDelphiIconFormat), QByteArray::fromStdString(picture.Data()));
        else
            mime->setData(QStringLiteral("image/emf"), QByteArray::fromStdString(picture.Data()));
        QApplication::clipboard()->setMimeData(mime);
        // Each kind is pasted twice: first with the name cleared, which must add nothing, then
        // with the offered name kept.
        for (bool keep : {false, true}) {
            // c is captured by reference. That is sound because PastePicture runs this answer
            // within the same iteration.
            answers.push_back([&, keep](QDialog &d) {
                auto &form = static_cast<TPasteForm &>(d);
                EXPECT_EQ(form.windowTitle(), QStringLiteral("Paste image"));
                EXPECT_EQ(form.BitmapNameEdit->text(), QString::fromLatin1(c.name));
                // The default name, NewImage plus the kind's extension, is offered already
                // selected.
                EXPECT_EQ(form.BitmapNameEdit->selectedText(), QString::fromLatin1(c.name));
                if (!keep)
                    form.BitmapNameEdit->clear();
                return int(QDialog::Accepted);
            });
            w->Run([&] { w->PastePicture(); });
            // Only kept names add a picture, so the count goes 0, 1, 1, 2, 2, 3 over the six
            // pastes.
            added += keep;
            EXPECT_EQ(w->Topics.Topics(0)->Items.Count(), added) << c.name;
        }
    }
    EXPECT_EQ(namesOf(w->Topics).items[0], (std::vector<std::string>{"NewImage.bmp", "NewImage.ico", "NewImage.emf"}));
    // Pasting marks the list changed but does not write it.
    EXPECT_TRUE(w->Files.ListChanged) << "the list is written with the next save";
}

TEST_F(Window, CopyPutsIconsOnTheButtonFaceWithTheirBytes)
{
    auto w = open();
    dialogs.answerInput(QStringLiteral("t"));
    w->AddBtnClick(false);
    w->SetTopicSideActive(false);
    w->AddFiles({QString::fromStdString(data("python.ico"))});
    w->BmpListView->SelectOnly(0);
    w->CopyPicture();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The icon's own bytes are on the clipboard unchanged under the icon format.
    EXPECT_EQ(mime->data(QString::fromLatin1(kDelphiIconFormat)).toStdString(), readAll(data("python.ico")));
    const QImage image = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    // The PNG copy has its transparent pixels painted in the button colour.
    EXPECT_EQ(image.pixelColor(0, 0), w->palette().color(QPalette::Button)) << "transparent corner";
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("image/bmp")));
}

TEST_F(Window, ExportSavesNamesUnchangedAndRefusesPaths)
{
    // Names with a parent step, an absolute path or a folder part cannot be used as plain file
    // names in the export folder.
    makeCatalogue(dir.path(), {{"t", {"a.bmp", "../up.bmp", "b.ico", "/etc/abs", "d/e", "c"}}});
    TempDir out;
    auto w = open();
    w->SetTopicSideActive(false);
    w->BmpListView->SelectAll();
    dialogs.answerFolder(QString::fromStdString(out.path()));
    dialogs.answerMessage(mrOk);
    w->SavePictures();
    EXPECT_EQ(dialogs.asked()[0].caption, QStringLiteral("Select folder for saving group images."));
    std::vector<std::string> written;
    for (const auto &e : std::filesystem::recursive_directory_iterator(out.path()))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    // Only the three plain names are written, including "c" with no extension.
    EXPECT_EQ(written, (std::vector<std::string>{"a.bmp", "b.ico", "c"}));
    // Nothing escapes into the parent of the export folder.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(out.path()).parent_path() / "up.bmp"));
    EXPECT_EQ(dialogs.last().message.text, QStringLiteral("These pictures were not saved: their names are not plain "
                                                          "file names:\n../up.bmp\n/etc/abs\nd/e"));
    CatalogueFiles files(dir.path());
    files.LoadList();
    DataFileReader reader(files.DataFileName());
    // The exported file is exactly the record's payload.
    EXPECT_EQ(readAll(out.file("c")), reader.ReadRecord(files.Topics.Bmp(0, 5)->Offset).payload);
    // One picture goes through the save dialog with its kind's filter.
    w->BmpListView->SelectOnly(0);
    // With one picture selected, a save dialog is used instead of the folder dialog.
    dialogs.answerSave(QString::fromStdString(out.file("one.bmp")));
    w->SavePictures();
    EXPECT_EQ(dialogs.last().file.fileName, QStringLiteral("a.bmp"));
    // The filter comes from the picture's kind, and the offered file name is the picture's own
    // name.
    EXPECT_EQ(dialogs.last().file.filter, QStringLiteral("Bitmaps (*.bmp)|*.bmp"));
    EXPECT_EQ(dialogs.last().file.defaultExt, QStringLiteral("bmp"));
    EXPECT_TRUE(dialogs.last().file.overwritePrompt);
    EXPECT_EQ(readAll(out.file("one.bmp")), readAll(out.file("a.bmp")));
    // The remembered export folder ends with a slash.
    EXPECT_EQ(w->LastExportFolder, QString::fromStdString(out.path() + "/"));
    expectAllAnswered();
}

TEST(ViewForm, SmallPicturesCentredLargeOnesScroll)
{
    TempDir dir;
    TViewForm view(dir.file("glyra.ini"));
    view.resize(300, 200);
    view.show();
    view.SetPicture(QImage(10, 10, QImage::Format_RGB32), QStringLiteral("View"));
    // A 10x10 image in a 300x200 view is centred at ((300 − 10) / 2, (200 − 10) / 2) = (145, 95).
    EXPECT_EQ(view.ViewImage->pos(), QPoint(145, 95));
    EXPECT_FALSE(view.ViewScrollBox->horizontalScrollBar()->isVisible());
    view.SetPicture(QImage(1000, 10, QImage::Format_RGB32), QStringLiteral("View"));
    // Lets the scroll area lay out again so the scroll bars' visibility is current.
    QApplication::processEvents();
    // Wider than the view, so it starts at x 0 and scrolls sideways, while its 10-pixel height
    // stays centred at 95.
    EXPECT_EQ(view.ViewImage->pos(), QPoint(0, 95));
    EXPECT_TRUE(view.ViewScrollBox->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(view.ViewScrollBox->verticalScrollBar()->isVisible());
    // Escape hides the view.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
}

TEST_F(Window, AboutBoxShowsVersionAndCounts)
{
    makeCatalogue(dir.path(), {{"a", {"1", "2"}}, {"b", {"3"}}});
    auto w = open();
    answers.push_back([](QDialog &d) {
        auto &box = static_cast<TAboutBox &>(d);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About Glyra"));
        EXPECT_EQ(box.VersionLabel->text(), QStringLiteral("Version 2.61"));
        // Two topics and three pictures in all.
        EXPECT_EQ(box.TopicsNumLabel->text(), QStringLiteral("2"));
        EXPECT_EQ(box.BitmapsNumLabel->text(), QStringLiteral("3"));
        // The link click goes through the window's openUrl service, which the fixture records
        // instead of opening.
        box.UrlLabel->clicked();
        box.CopyUrl();
        return int(QDialog::Accepted);
    });
    w->HelpBtn->click();
    // The About box is the only modal shown.
    EXPECT_EQ(modals, QStringList{QStringLiteral("AboutBox")});
    EXPECT_EQ(opened, QStringList{QString::fromLatin1(kAuthorUrl)});
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(kAuthorUrl));
}

TEST_F(Window, AWholeRunLeavesFilesThatCheckAndReadBack)
{
    Names expected;
    {
        auto w = open();
        for (const char *name : {"Pictures", "Other"}) {
            dialogs.answerInput(QString::fromLatin1(name));
            w->AddBtnClick(false);
        }
        w->SetCurrentTopic(0);
        // Selects topic 0, "Pictures", so the files are added there.
        w->TopicListBox->Click();
        w->SetTopicSideActive(false);
        w->AddFiles({QString::fromStdString(data("rgb24.bmp")), QString::fromStdString(data("doublecmd.ico")),
                     QString::fromStdString(data("TestDrawLine.emf")), QString::fromStdString(data("pal8.bmp"))});
        w->BmpListView->SelectOnly(0);
        dialogs.answerInput(QStringLiteral("first.bmp"));
        w->RenameBtnClick();
        // After the rename, Down moves first.bmp below doublecmd.ico, giving doublecmd.ico,
        // first.bmp, TestDrawLine.emf, pal8.bmp.
        w->DownBtnClick();
        w->BmpListView->SelectOnly(3);
        dialogs.answerMessage(mrOk);
        // Row 3 is pal8.bmp, which is deleted.
        w->DeletePictures();
        QImage pasted(5, 7, QImage::Format_RGB32);
        pasted.fill(Qt::magenta);
        auto *mime = new QMimeData; // as a screenshot tool offers it
        mime->setData(QStringLiteral("image/png"), pngOf(pasted));
        QApplication::clipboard()->setMimeData(mime);
        answers.push_back([](QDialog &) { return int(QDialog::Accepted); });
        // The pasted PNG is appended as NewImage.bmp.
        w->PastePicture();
        w->BmpListView->SelectOnly(0);
        dialogs.answerMessage(mrOk);
        // Row 0 is now doublecmd.ico, which moves to "Other" and leaves first.bmp,
        // TestDrawLine.emf and NewImage.bmp.
        w->MovePicturesToTopic(1);
        expected = namesOf(w->Topics);
        w->close();
    }
    EXPECT_EQ(expected, (Names{{"Pictures", "Other"},
                               {{"first.bmp", "TestDrawLine.emf", "NewImage.bmp"}, {"doublecmd.ico"}}}));
    // The window's last state is what the list file holds after closing.
    EXPECT_EQ(namesOnDisk(dir.path()), expected);
    // The command-line tool checks the saved folder; exit code 0 counts as passing.
    const std::string command = std::string(GLYRA_TOOL) + " check " + dir.path() + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    CatalogueFiles files(dir.path());
    files.LoadList();
    DataFileReader reader(files.DataFileName());
    EXPECT_EQ(reader.ReadRecord(files.Topics.Bmp(1, 0)->Offset).payload, readAll(data("doublecmd.ico")));
    EXPECT_EQ(reader.ReadRecord(files.Topics.Bmp(0, 1)->Offset).payload, readAll(data("TestDrawLine.emf")));
    // first.bmp is rgb24.bmp renamed, so its payload is still that file's bytes.
    EXPECT_EQ(reader.ReadRecord(files.Topics.Bmp(0, 0)->Offset).payload, readAll(data("rgb24.bmp")));
    expectAllAnswered();
}
