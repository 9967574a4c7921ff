#pragma once
// glyra's main window: topics on the left above a preview, the pictures of the
// current topic on the right, a dockable toolbar with every command. It owns
// the catalogue and performs its start-up and its save at closing.
#include "bmplv.h"
#include "glyra/catfiles.h"
#include "glyra/picture.h"
#include "glyra/settings.h"
#include "marklb.h"
#include "messdlgs.h"

#include <QDialog>
#include <QFrame>
#include <QMainWindow>

#include <functional>

class QLabel;
class QProgressBar;
class QSplitter;
class QToolBar;
class QToolButton;

namespace glyra {

class TViewForm;

// A panel used as a header button: a caption, lowered while its side is active.
class THeaderButton : public QFrame {
    Q_OBJECT
public:
    explicit THeaderButton(QWidget *parent = nullptr);
    void SetCaption(const QString &caption);
    QString Caption() const { return m_caption; }
    void SetLowered(bool lowered);
    bool Lowered() const { return frameShadow() == QFrame::Sunken; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_caption;
};

// The preview image: a picture drawn into its rectangle, stretched when asked.
class TPreviewImage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    void SetImage(const QImage &image);
    const QImage &Image() const { return m_image; }
    bool Stretch = false;

Q_SIGNALS:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_image;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    struct Services {
        toolbox::ui::Dialogs *dialogs = nullptr; // required
        std::string dataFolder;                  // default: the program's folder
        std::function<void()> beep;              // default: QApplication::beep
        // Shows a dialog modally (tests answer it in place); default: exec().
        std::function<int(QDialog &)> showModal;
        // Opens an address with the desktop (the about box's link); default: QDesktopServices.
        std::function<void(const QString &)> openUrl;
        // How long to wait for a catalogue another program has open.
        std::chrono::milliseconds lockWait = kLockWait;
    };

    explicit TMainForm(const Services &services, QWidget *parent = nullptr);
    ~TMainForm() override;

    // ---- state ---------------------------------------------------------------
    std::string DataFolder;
    std::string SettingsFile; // glyra.ini beside the catalogue, or in the user's settings folder
    CatalogueFiles Files;
    TTopicList &Topics;
    TGlyraPicture Picture;
    TGlyraPicture PreviewPicture; // the copy the preview shows
    bool TopicSideActive = false;
    bool CenterPreview = false;
    bool FitPreview = false;
    int ViewStyle = 0;
    bool ShowProgressBar = true;
    bool ShowHourGlass = true;
    int Language = 0;
    bool Initializing = false;
    bool Moving = false;
    // Another program holds the catalogue; the window does not open.
    bool InUse = false;
    int LastTopicIndex = 0;
    QString LastImportFolder, LastExportFolder;

    // ---- components ----------------------------------------------------------
    QToolBar *Toolbar = nullptr;
    QSplitter *HSplitter = nullptr, *VSplitter = nullptr;
    QWidget *MainPanel = nullptr, *LeftComboPanel = nullptr, *TopicPanel = nullptr;
    THeaderButton *TopicBtn = nullptr, *BmpBtn = nullptr;
    TMarkListBox *TopicListBox = nullptr;
    QWidget *PreviewLayoutPanel = nullptr, *HdrPreviewPanel = nullptr, *PreviewPanel = nullptr;
    QLabel *PreviewLabel = nullptr;
    TPreviewImage *PreviewImage = nullptr;
    QWidget *ExtViewPanel = nullptr, *HdrBtnPanel = nullptr;
    QProgressBar *BmpProgressBar = nullptr;
    TBmpListView *BmpListView = nullptr;
    QToolButton *SaveChangesBtn = nullptr, *ImportBtn = nullptr, *FitPreviewImageBtn = nullptr, *UpBtn = nullptr,
                *DownBtn = nullptr, *AddBtn = nullptr, *DeleteBtn = nullptr, *RenameBtn = nullptr,
                *CopyBtn = nullptr, *PasteBtn = nullptr, *SaveBtn = nullptr, *LargeIconsBtn = nullptr,
                *SmallIconsBtn = nullptr, *ListBtn = nullptr, *HelpBtn = nullptr;
    TViewForm *ViewForm = nullptr;

    // ---- operations --------------------------------------------------------
    QString Text(int k) const { return LoadText(Language, k); }
    int BoxLanguage() const { return glyra::BoxLanguage(Language); }
    std::string DataFileName() const { return Files.DataFileName(); }
    int CurrentTopic() const;
    void SetCurrentTopic(int index);

    void ApplyTexts();
    void RefreshTopics();
    void RefreshPictures();
    void UpdatePictureHeader();
    void ShowPreview();
    void ClearPreview();
    void AddTopic(const std::string &name, bool insert);
    void AddFiles(const QStringList &files);
    void AddImage(int topicIndex, const std::string &name, bool refresh, int32_t offset);
    void SetPictureName(int topicIndex, int itemIndex, const QString &name);
    void SetTopicSideActive(bool flag);
    void SetCenterPreview(bool v);
    void SetFitPreview(bool v);
    void SetViewStyle(int v);
    void SetShowProgressBar(bool v);
    void SaveChanges();
    void SetChanged(bool list, bool data);

    // Commands of the toolbar (Ctrl held for AddBtnClick inserts a topic).
    void SaveChangesBtnClick();
    void AddBtnClick(bool ctrl);
    void DeleteBtnClick();
    void RenameBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    void DeleteTopics();
    void DeletePictures();
    void MovePicture(int delta);
    void MoveTopic(int delta);
    // Moves the selected pictures to topic a after the question.
    void MovePicturesToTopic(int a);
    bool TopicDragOver(QPoint point) const;
    void TopicListBoxDropFiles(QPoint point, const QStringList &files);
    void BmpListViewDropFiles(QPoint point, const QStringList &files);

    // Import, paste, copy, export, full view and about.
    void ImportTopics();
    void PastePicture();
    void CopyPicture();
    void SavePictures();
    void ShowFullView(const TGlyraPicture &picture);
    void ShowAbout();

    // Reports an error as the application's error box does.
    void ShowError(const std::exception &e);
    // Runs a command; an error it raises is reported and the command ends.
    void Run(const std::function<void()> &command);

    toolbox::ui::Dialogs &Dialogs() const { return *m_services.dialogs; }
    const Services &services() const { return m_services; }
    int ShowModal(QDialog &dialog) { return m_services.showModal ? m_services.showModal(dialog) : dialog.exec(); }
    FormPlacementValues Placement() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createComponents();
    void createToolbar();
    void readSettings();
    void FormDestroy();
    void TopicListBoxClick();
    void BmpListViewChange();
    void BmpListViewEdited(int row, const QString &caption);
    void TopicPanelResize();
    void ExtViewPanelResize();
    void PreviewPanelResize();
    void placePreview();
    void thumbnailProgress(int done, int total, bool busy);
    ModalResult ask(const QString &text, MsgDlgType type, MsgDlgButtons buttons);

    Services m_services;
    bool m_destroyed = false;
    bool m_busyCursor = false;
    QSize m_previewSize;
    int m_wDiv = 150, m_hDiv = 95;
};

} // namespace glyra
