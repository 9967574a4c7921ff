/*
 * Imports topics from another catalogue folder and saves selected pictures out to files.
 * TImportForm is a fixed-layout dialog that lists the other catalogue's topic names as checkboxes.
 * TMainForm::ImportTopics fills it, reads back the checked rows and copies each chosen topic's
 * pictures, record by record, into this catalogue's data file. SavePictures writes the preview
 * picture through a save dialog when one row is selected; otherwise it writes the selected
 * pictures into a chosen folder and uses IsPlainFileName to refuse names that would leave it.
 */
#include "import.h"

#include "glyphs.h"
#include "main.h"
#include "glyra/picture.h"
#include "progress.h"

#include <QApplication>
#include <filesystem>
#include <QFileInfo>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace glyra {

using namespace toolbox::ui;

TImportForm::TImportForm(const QStringList &topicNames, int lang, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(LoadText(lang, 28));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(237, 227);
    NewTopicListBox = new QListWidget(this);
    NewTopicListBox->setObjectName(QStringLiteral("NewTopicListBox"));
    NewTopicListBox->setGeometry(8, 8, 137, 209);
    NewTopicListBox->setUniformItemSizes(true);
    // Every topic starts unchecked, with a fixed 16-pixel row height. Row i is the i-th name
    // passed in, which ImportTopics builds in topic order, so CheckedRows maps straight back to
    // topics.
    for (const QString &name : topicNames) {
        auto *item = new QListWidgetItem(name, NewTopicListBox);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, 16));
    }
    // With no names, no row is made current.
    if (!topicNames.isEmpty())
        NewTopicListBox->setCurrentRow(0);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(156, 8, 75, 24);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(LoadText(lang, 22), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(156, 40, 75, 24);
    CancelBtn->setAutoDefault(false);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(156, 72, 74, 2);
    SelectAllBtn = new QPushButton(LoadText(lang, 30), this);
    SelectAllBtn->setObjectName(QStringLiteral("SelectAllBtn"));
    SelectAllBtn->setGeometry(156, 81, 75, 24);
    SelectAllBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SelectAllBtn, &QPushButton::clicked, this, &TImportForm::SelectAll);
    setTabOrder(NewTopicListBox, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, SelectAllBtn);
    // Centred on the primary screen's available area; with no primary screen the position is left
    // to Qt.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

// Rows come back in ascending order, so topics are imported in their source order.
QList<int> TImportForm::CheckedRows() const
{
    QList<int> rows;
    for (int i = 0; i < NewTopicListBox->count(); ++i)
        if (NewTopicListBox->item(i)->checkState() == Qt::Checked)
            rows.append(i);
    return rows;
}

// row must be a valid index; no check is made.
void TImportForm::SetChecked(int row, bool checked)
{
    NewTopicListBox->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TImportForm::SelectAll()
{
    for (int i = 0; i < NewTopicListBox->count(); ++i)
        SetChecked(i, true);
}

bool IsPlainFileName(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The search set is built with an explicit length of 3 so that the NUL byte is part of it; a
    // plain literal would end at the NUL. For example, "a/b", "..\\x" and "." are refused, while
    // "a.bmp" and "..a" pass.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

void TMainForm::ImportTopics()
{
    QString chosen = LastImportFolder;
    if (!Dialogs().browseFolder(this, Text(27), chosen) || chosen.isEmpty())
        return;
    LastImportFolder = chosen;
    const std::string folder = AddTrailingBackslash(chosen.toStdString());
    // The folder counts as a catalogue only if its list file exists; otherwise a warning is shown
    // and nothing more happens.
    if (!QFileInfo::exists(QString::fromStdString(folder + kListFileName))) {
        ask(FormatText(Text(29), {QString::fromStdString(folder)}), MsgDlgType::Warning, mbOK);
        return;
    }
    // Another catalogue is read under a shared lock; our own folder is ours already.
    CatalogueFiles other(folder);
    std::error_code ec;
    // If equivalence cannot be decided, ec is set and false comes back, so the folder is then
    // locked as another catalogue.
    if (!std::filesystem::equivalent(folder, DataFolder, ec))
        other.Lock(LockMode::Shared);
    // A bad signature is reported, but the import goes on with whatever LoadList left in the
    // topics.
    if (other.LoadList() == LoadListResult::BadSignature)
        ShowMessageBox(Dialogs(), this, Text(1), MsgDlgType::Custom, mbOK, BoxLanguage());
    QStringList names;
    for (int i = 0; i < other.Topics.Count(); ++i)
        names.append(NameToText(other.Topics.Topics(i)->Name));
    TImportForm form(names, Language, this);
    if (ShowModal(form) != QDialog::Accepted)
        return;
    const QList<int> checked = form.CheckedRows();
    int count = 0;
    // The total number of pictures in the checked topics sets the length of the progress bar.
    for (int row : checked)
        count += other.Topics.Topics(row)->Items.Count();

    // Every item is listed only after its record is in our data file, and the
    // list is written also when a picture fails, so the list never names a
    // record that is not there; a failed import keeps what it copied.
    TGlyraPicture scratch;
    const std::string otherData = other.DataFileName();
    std::exception_ptr failure;
    {
        TProgressManager progress(QApplication::applicationDisplayName(), count, 0, Text(36));
        progress.ShowProgress();
        BmpListView->PauseThumbnails();
        try {
            for (int row : checked) {
                const TTopic *source = other.Topics.Topics(row);
                // The new topic is added before any of its pictures, so a failure partway through
                // leaves it holding the pictures copied so far.
                TTopic *topic = Topics.Topics(Topics.Add(std::make_unique<TTopic>(source->Name)));
                for (int i = 0; i < source->Items.Count(); ++i) {
                    const TBmp *item = source->Items.Items(i);
                    scratch.LoadFromDataFile(otherData, item->Offset);
                    topic->AddBmp(item->Name, Files.AppendPicture(scratch));
                    // Keeps the window responsive during a long copy.
                    QCoreApplication::processEvents();
                    progress.StepIt();
                }
            }
        } catch (...) {
            // The exception is held rather than passed on, so thumbnails resume and the progress
            // window closes before it is rethrown.
            failure = std::current_exception();
        }
        BmpListView->ResumeThumbnails();
    }
    if (!checked.isEmpty()) {
        RefreshTopics();
        // The imported topics are the last ones added, so the last topic is selected.
        SetCurrentTopic(Topics.Count() - 1);
        LastTopicIndex = CurrentTopic();
        RefreshPictures();
        Files.SaveList();
        Run([this] { ShowPreview(); });
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TMainForm::SavePictures()
{
    const int t = CurrentTopic();
    const QList<int> rows = BmpListView->SelectedRows();
    if (t < 0 || rows.isEmpty())
        return;
    BmpListView->CancelEdit();
    const TTopic *topic = Topics.Topics(t);
    if (rows.size() == 1) {
        // With one row, the preview picture is what gets saved, so nothing happens when the
        // preview is empty.
        if (PreviewPicture.Empty())
            return;
        FileDialogRequest r;
        r.fileName = NameToText(topic->Items.Items(rows.first())->Name);
        r.defaultExt = QString::fromStdString(DefaultExtension(PreviewPicture.Kind()));
        r.filter = QString::fromStdString(SaveFilter(PreviewPicture.Kind()));
        r.overwritePrompt = true;
        if (Dialogs().saveFile(this, r))
            PreviewPicture.SaveToFile(r.fileName.toStdString());
        return;
    }
    QString chosen = LastExportFolder;
    if (!Dialogs().browseFolder(this, Text(63), chosen) || chosen.isEmpty())
        return;
    const std::string folder = AddTrailingBackslash(chosen.toStdString());
    LastExportFolder = QString::fromStdString(folder);
    TGlyraPicture scratch;
    QStringList refused;
    for (int row : rows) {
        const TBmp *item = topic->Items.Items(row);
        // A name from the list file never chooses another folder.
        if (!IsPlainFileName(item->Name)) {
            refused.append(NameToText(item->Name));
            continue;
        }
        scratch.LoadFromDataFile(DataFileName(), item->Offset);
        // The file takes the item's name unchanged, inside the chosen folder.
        scratch.SaveToFile(folder + item->Name);
    }
    // Refused names are reported together, once all the others have been written.
    if (!refused.isEmpty())
        ask(QStringLiteral("These pictures were not saved: their names are not plain file names:\n") +
                refused.join(QLatin1Char('\n')),
            MsgDlgType::Warning, mbOK);
}

} // namespace glyra
