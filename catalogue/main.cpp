/*
 * Main window of a picture catalogue: a topic list with a preview below it on the left, and the
 * current topic's pictures on the right, over a catalogue (Files, Topics) whose entries point at
 * pictures by offset into one data file. The constructor builds the widgets and toolbar, reads the
 * settings, opens the catalogue and fills both lists. Each user command goes through Run, which
 * turns a std::exception into an error box and then re-enables or disables the save button from
 * Files.ListChanged and Files.DataChanged. TopicSideActive decides whether Add, Delete, Rename, Up
 * and Down act on topics or on pictures. LastTopicIndex remembers which topic the picture list
 * shows, and the Moving flag stops per-row preview refreshes during moves and deletions. Closing
 * or destruction runs FormDestroy once, which saves the catalogue and settings unless another
 * program holds the catalogue.
 */
#include "main.h"

#include "glyphs.h"
#include "glyra/graphic.h"
#include "progress.h"
#include "view.h"

#include "toolbox/inifile.h"
#include "toolbox/paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>


namespace glyra {

using namespace toolbox::ui;

namespace {

// Sets a flag for the life of a scope.
class FlagGuard {
public:
    // Sets the flag on entry and clears it on exit, also when an exception leaves the scope. It
    // does not restore an earlier value, so an inner guard on the same flag clears it before the
    // outer scope ends.
    explicit FlagGuard(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }

private:
    // Held by reference, so the guarded flag must outlive the guard; every use here guards a
    // member of the form.
    bool &m_flag;
};


} // namespace

// ---- header button and preview image ------------------------------------

THeaderButton::THeaderButton(QWidget *parent) : QFrame(parent)
{
    // A raised panel drawn to look like a button; SetLowered sinks it to mark the side that is
    // active.
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    // Takes no focus on click, so focus stays where the clicked handler puts it, on the matching
    // list.
    setFocusPolicy(Qt::NoFocus);
}

void THeaderButton::SetCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void THeaderButton::SetLowered(bool lowered) { setFrameShadow(lowered ? QFrame::Sunken : QFrame::Raised); }

void THeaderButton::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter p(this);
    // The caption is inset 2 px on each side and elided at the right to fit; callers prefix it
    // with a space.
    const QRect r = contentsRect().adjusted(2, 0, -2, 0);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fontMetrics().elidedText(m_caption, Qt::ElideRight, r.width()));
}

void THeaderButton::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Emits clicked only when the release lands inside the widget, so a press dragged off before
    // release does nothing.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

void TPreviewImage::SetImage(const QImage &image)
{
    m_image = image;
    update();
}

void TPreviewImage::paintEvent(QPaintEvent *)
{
    // With no image nothing is painted and the widget stays blank.
    if (m_image.isNull())
        return;
    QPainter p(this);
    // When stretched, the image fills the whole widget with smoothing; placePreview sizes the
    // widget itself, so the shape comes from that rectangle. Otherwise the image is drawn at its
    // own size from the top-left corner.
    if (Stretch) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), m_image);
    } else {
        p.drawImage(0, 0, m_image);
    }
}

// createComponents connects this to ShowFullView on the previewed picture.
void TPreviewImage::mouseDoubleClickEvent(QMouseEvent *) { Q_EMIT doubleClicked(); }

// ---- start-up --------------------------------------------------------------

TMainForm::TMainForm(const Services &services, QWidget *parent)
    : QMainWindow(parent),
      DataFolder(AddTrailingBackslash(services.dataFolder.empty() ? toolbox::userFilesFolder(toolbox::UserFiles::Catalogue)
                                                           : services.dataFolder)),
      SettingsFile(services.dataFolder.empty()
                       ? toolbox::joinPath(toolbox::userFilesFolder(toolbox::UserFiles::Settings), kSettingsFileName)
                       : DataFolder + kSettingsFileName),
      Files(DataFolder), Topics(Files.Topics), m_services(services)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Glyra"));
    setWindowIcon(ProgramIcon());
    QFont f = font();
    // Set before createComponents, which takes the topic item height from this form's font
    // metrics.
    f.setPixelSize(11);
    setFont(f);
    // Run and the setters touch the toolbar buttons, so both builders must run before the first
    // Run below.
    createComponents();
    createToolbar();
    // The toolbar's height is added so the area below it starts at 379 px tall.
    resize(574, 379 + Toolbar->sizeHint().height());
    setMinimumSize(445, 385);

    // Step 2: the lists take dropped files, English texts to begin with.
    SetChanged(false, false);
    TopicListBox->SetAcceptFiles(true);
    BmpListView->SetAcceptFiles(true);
    // Language must hold a value before readSettings, which keeps it when there is no settings
    // file, and before ApplyTexts uses it.
    Language = 0;
    // Step 3: the settings, applied even where a value equals the initial one.
    Run([this] { readSettings(); });
    // Step 4.
    ApplyTexts();
    // Step 5: the catalogue, locked against other programs until the window
    // goes; a list file of another kind leaves it empty.
    Files.LockWait = services.lockWait;
    // An ECatalogueInUse sets InUse and is rethrown for Run to show; FormDestroy then saves
    // nothing. Run also shows any other std::exception, and the window carries on with whatever
    // Files holds.
    Run([this] {
        try {
            if (Files.Open() == LoadListResult::BadSignature)
                ShowMessageBox(Dialogs(), this, Text(1), MsgDlgType::Custom, mbOK, BoxLanguage());
        } catch (const ECatalogueInUse &) {
            InUse = true;
            throw;
        }
        // A non-empty problem text becomes the start of a yes/no question; only Yes drops the
        // unreachable items.
        const std::string problem = Files.DataFileProblem();
        if (!problem.empty()
            && ask(QString::fromStdString(problem) + QStringLiteral(".\n\nRemove those items from the list?"),
                   MsgDlgType::Warning, mbYesNo) == mrYes)
            Files.DropUnreachableItems();
    });
    // Both flags are cleared after opening, so the window starts with nothing to save. SetChanged
    // only ORs into the flags, so the call after this just refreshes the save button.
    Files.ListChanged = Files.DataChanged = false;
    SetChanged(false, false);
    // The picture list needs the data file's name to read thumbnails by offset.
    BmpListView->SetDataFile(DataFileName());
    // Created once with the settings path; FormDestroy saves or discards its placement.
    ViewForm = new TViewForm(SettingsFile, this);
    // Step 6: never open minimized.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Step 7.
    Run([this] {
        // SetCurrentTopic blocks the list's signals, so no Click fires. LastTopicIndex is set to
        // match, so a first click on the same row does not reload the pictures.
        RefreshTopics();
        SetCurrentTopic(Topics.Count() > 0 ? 0 : -1);
        LastTopicIndex = CurrentTopic();
        RefreshPictures();
        ShowPreview();
    });
    // Step 8.
    TopicSideActive = false;
    // TopicSideActive was set false first so this call does not return early and lowers the topic
    // button.
    SetTopicSideActive(true);
    TopicListBox->setFocus();
}

TMainForm::~TMainForm()
{
    // Runs FormDestroy only if closeEvent has not already run it.
    if (!m_destroyed)
        FormDestroy();
    // The override cursor is application-wide, so one still set by RefreshPictures must be
    // restored here if thumbnails never reported completion.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
}

// Builds two nested splitters. The topic panel and the picture header place their children by
// absolute geometry, which the event filter redoes on each Resize instead of using a layout.
void TMainForm::createComponents()
{
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    setCentralWidget(MainPanel);
    auto *mainLayout = new QVBoxLayout(MainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    HSplitter = new QSplitter(Qt::Horizontal, MainPanel);
    HSplitter->setObjectName(QStringLiteral("HSplitter"));
    HSplitter->setHandleWidth(4);
    HSplitter->setChildrenCollapsible(false);
    mainLayout->addWidget(HSplitter);

    // Created without a parent; adding it to HSplitter below reparents it.
    LeftComboPanel = new QWidget;
    LeftComboPanel->setObjectName(QStringLiteral("LeftComboPanel"));
    LeftComboPanel->setMinimumWidth(60);
    auto *leftLayout = new QVBoxLayout(LeftComboPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    VSplitter = new QSplitter(Qt::Vertical, LeftComboPanel);
    VSplitter->setObjectName(QStringLiteral("VSplitter"));
    VSplitter->setHandleWidth(4);
    VSplitter->setChildrenCollapsible(false);
    leftLayout->addWidget(VSplitter);

    TopicPanel = new QWidget;
    TopicPanel->setObjectName(QStringLiteral("TopicPanel"));
    TopicPanel->setMinimumHeight(120);
    TopicBtn = new THeaderButton(TopicPanel);
    TopicBtn->setObjectName(QStringLiteral("TopicBtn"));
    TopicBtn->setGeometry(6, 4, 100, 18);
    TopicListBox = new TMarkListBox(TopicPanel);
    TopicListBox->setObjectName(QStringLiteral("TopicListBox"));
    TopicListBox->move(6, 24);
    TopicListBox->Offset = 1;
    // Each row gets the font's line height, at least 13 px.
    TopicListBox->SetItemHeight(qMax(13, QFontMetrics(font()).height()));
    VSplitter->addWidget(TopicPanel);

    PreviewLayoutPanel = new QWidget;
    PreviewLayoutPanel->setObjectName(QStringLiteral("PreviewLayoutPanel"));
    PreviewLayoutPanel->setMinimumHeight(50);
    auto *previewLayout = new QVBoxLayout(PreviewLayoutPanel);
    previewLayout->setContentsMargins(6, 0, 6, 6);
    previewLayout->setSpacing(2);
    HdrPreviewPanel = new QWidget;
    HdrPreviewPanel->setObjectName(QStringLiteral("HdrPreviewPanel"));
    HdrPreviewPanel->setFixedHeight(18);
    auto *hdrLayout = new QVBoxLayout(HdrPreviewPanel);
    hdrLayout->setContentsMargins(2, 0, 0, 0);
    hdrLayout->setSpacing(1);
    PreviewLabel = new QLabel;
    PreviewLabel->setObjectName(QStringLiteral("PreviewLabel"));
    auto *bevel = new QFrame;
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    hdrLayout->addWidget(PreviewLabel);
    hdrLayout->addWidget(bevel);
    PreviewPanel = new QFrame;
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    PreviewImage = new TPreviewImage(PreviewPanel);
    PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
    previewLayout->addWidget(HdrPreviewPanel);
    previewLayout->addWidget(PreviewPanel, 1);
    VSplitter->addWidget(PreviewLayoutPanel);
    // When the splitter grows, the topic panel takes the extra height and the preview keeps its
    // size; HSplitter's factors likewise give extra width to the picture side.
    VSplitter->setStretchFactor(0, 1);
    VSplitter->setStretchFactor(1, 0);
    HSplitter->addWidget(LeftComboPanel);

    ExtViewPanel = new QWidget;
    ExtViewPanel->setObjectName(QStringLiteral("ExtViewPanel"));
    ExtViewPanel->setMinimumWidth(160);
    auto *extLayout = new QVBoxLayout(ExtViewPanel);
    extLayout->setContentsMargins(0, 0, 0, 0);
    extLayout->setSpacing(0);
    HdrBtnPanel = new QWidget;
    HdrBtnPanel->setObjectName(QStringLiteral("HdrBtnPanel"));
    HdrBtnPanel->setFixedHeight(23);
    BmpBtn = new THeaderButton(HdrBtnPanel);
    BmpBtn->setObjectName(QStringLiteral("BmpBtn"));
    BmpBtn->setGeometry(4, 4, 100, 18);
    // The small bar lies over the header button; raise() draws it above BmpBtn, which was created
    // earlier. ExtViewPanelResize keeps it near the right edge.
    BmpProgressBar = new QProgressBar(HdrBtnPanel);
    BmpProgressBar->setObjectName(QStringLiteral("BmpProgressBar"));
    BmpProgressBar->setTextVisible(false);
    BmpProgressBar->setGeometry(0, 10, 34, 6);
    BmpProgressBar->raise();
    BmpListView = new TBmpListView;
    BmpListView->setObjectName(QStringLiteral("BmpListView"));
    extLayout->addWidget(HdrBtnPanel);
    extLayout->addWidget(BmpListView, 1);
    HSplitter->addWidget(ExtViewPanel);
    HSplitter->setStretchFactor(0, 0);
    HSplitter->setStretchFactor(1, 1);
    // Start-up sizes; readSettings replaces them when a settings file exists.
    HSplitter->setSizes({141, 433});
    VSplitter->setSizes({260, 95});

    // These panels are watched for Resize, so their absolute child geometry follows their size.
    for (QWidget *w : {static_cast<QWidget *>(TopicPanel), ExtViewPanel, PreviewPanel})
        w->installEventFilter(this);
    TopicListBox->installEventFilter(this);
    BmpListView->installEventFilter(this);
    // The viewport is watched too; for it only the KeyPress branch of eventFilter can act.
    BmpListView->viewport()->installEventFilter(this);

    connect(TopicBtn, &THeaderButton::clicked, this, [this] { TopicListBox->setFocus(); });
    connect(BmpBtn, &THeaderButton::clicked, this, [this] { BmpListView->setFocus(); });
    // Each command runs inside Run, so an exception becomes an error box and the save button is
    // refreshed afterwards.
    connect(TopicListBox, &TMarkListBox::Click, this, [this] { Run([this] { TopicListBoxClick(); }); });
    connect(TopicListBox, &TMarkListBox::DeleteKey, this, [this] { Run([this] { DeleteTopics(); }); });
    // Capturing by reference inside Run is sound because Run calls the command before returning.
    connect(&TopicListBox->Dropper, &FileDropper::DropFiles, this,
            [this](QPoint p, const QStringList &files) { Run([&] { TopicListBoxDropFiles(p, files); }); });
    // The list asks this callback whether a drag may drop at a point; see TopicDragOver.
    TopicListBox->DragOverTest = [this](QPoint p) { return TopicDragOver(p); };
    connect(TopicListBox, &TMarkListBox::PicturesDropped, this, [this](QPoint p) {
        // indexAt gives -1 below the last row; MovePicturesToTopic rejects that index.
        Run([&] { MovePicturesToTopic(TopicListBox->indexAt(p).row()); });
    });
    connect(BmpListView, &TBmpListView::SelectionChange, this, [this] { Run([this] { BmpListViewChange(); }); });
    connect(BmpListView, &TBmpListView::DeleteKey, this, [this] { Run([this] { DeletePictures(); }); });
    connect(BmpListView, &TBmpListView::Edited, this,
            [this](int row, const QString &caption) { Run([&] { BmpListViewEdited(row, caption); }); });
    connect(&BmpListView->Dropper, &FileDropper::DropFiles, this,
            [this](QPoint p, const QStringList &files) { Run([&] { BmpListViewDropFiles(p, files); }); });
    // Connected directly, not through Run; it only updates the bar and the cursor.
    connect(BmpListView, &TBmpListView::ThumbnailProgress, this, &TMainForm::thumbnailProgress);
    connect(PreviewImage, &TPreviewImage::doubleClicked, this, [this] { Run([this] { ShowFullView(PreviewPicture); }); });
}

void TMainForm::createToolbar()
{
    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setMovable(true);
    Toolbar->setFloatable(true);
    Toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    Toolbar->setIconSize(QSize(18, 18));
    addToolBar(Qt::TopToolBarArea, Toolbar);
    // Makes one auto-raised, unfocusable tool button. The handler is copied into the click lambda
    // and called through Run.
    auto button = [this](const char *name, Glyph glyph, bool checkable, auto handler) {
        auto *b = new QToolButton(Toolbar);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(GlyphIcon(glyph));
        b->setFixedSize(25, 25);
        b->setAutoRaise(true);
        b->setCheckable(checkable);
        b->setFocusPolicy(Qt::NoFocus);
        Toolbar->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, handler] { Run([this, handler] { handler(); }); });
        return b;
    };
    SaveChangesBtn = button("SaveChangesBtn", Glyph::Save, false, [this] { SaveChangesBtnClick(); });
    ImportBtn = button("ImportBtn", Glyph::Import, false, [this] { ImportTopics(); });
    Toolbar->addSeparator();
    FitPreviewImageBtn = button("FitPreviewImageBtn", Glyph::Fit, true, [this] { SetFitPreview(!FitPreview); });
    Toolbar->addSeparator();
    UpBtn = button("UpBtn", Glyph::Up, false, [this] { UpBtnClick(); });
    DownBtn = button("DownBtn", Glyph::Down, false, [this] { DownBtnClick(); });
    Toolbar->addSeparator();
    // Ctrl held at click time makes AddTopic insert at the current topic instead of appending; it
    // matters only on the topic side.
    AddBtn = button("AddBtn", Glyph::Add, false,
                    [this] { AddBtnClick(QApplication::keyboardModifiers() & Qt::ControlModifier); });
    DeleteBtn = button("DeleteBtn", Glyph::Delete, false, [this] { DeleteBtnClick(); });
    RenameBtn = button("RenameBtn", Glyph::Rename, false, [this] { RenameBtnClick(); });
    Toolbar->addSeparator();
    CopyBtn = button("CopyBtn", Glyph::Copy, false, [this] { CopyPicture(); });
    PasteBtn = button("PasteBtn", Glyph::Paste, false, [this] { PastePicture(); });
    SaveBtn = button("SaveBtn", Glyph::SaveAs, false, [this] { SavePictures(); });
    Toolbar->addSeparator();
    LargeIconsBtn = button("LargeIconsBtn", Glyph::LargeIcons, true, [this] { SetViewStyle(0); });
    SmallIconsBtn = button("SmallIconsBtn", Glyph::SmallIcons, true, [this] { SetViewStyle(1); });
    ListBtn = button("ListBtn", Glyph::List, true, [this] { SetViewStyle(2); });
    Toolbar->addSeparator();
    HelpBtn = button("HelpBtn", Glyph::Help, false, [this] { ShowAbout(); });
    // The large-icon style is shown as checked from the start; SetViewStyle rechecks exactly one
    // of the three whenever it runs.
    LargeIconsBtn->setChecked(true);
}

void TMainForm::readSettings()
{
    GlyraSettings s;
    // Without a settings file every default stays as set before, and Initializing is never raised.
    if (!QFileInfo::exists(QString::fromStdString(SettingsFile)))
        return;
    // While Initializing is set, each setter applies its value even when it equals the current
    // one.
    FlagGuard initializing(Initializing);
    ReadSettings(SettingsFile, s);
    toolbox::IniFile ini(SettingsFile);
    FormPlacementValues placement;
    if (ReadPlacement(ini, kPlacementSection, placement))
        ApplyPlacement(this, placement);
    // Only the low byte of the stored value is the language.
    Language = s.Lang & 0xFF;
    SetCenterPreview(s.CenterPreviewImage);
    SetFitPreview(s.FitPreviewImage);
    SetViewStyle(s.MultipleViewStyle);
    SetShowProgressBar(s.ShowSmallProgressBar);
    ShowHourGlass = s.ShowHourGlassCursor;
    m_wDiv = s.WDiv;
    m_hDiv = s.HDiv;
    // Restores the divider positions from the stored panel sizes. For example, with width 574 and
    // WDiv 141 the sizes are {141, 433}, the right side never below 160. Heights use the whole
    // window, and QSplitter spreads any difference from its own size in proportion.
    HSplitter->setSizes({m_wDiv, qMax(160, width() - m_wDiv)});
    VSplitter->setSizes({qMax(120, height() - m_hDiv), m_hDiv});
}

FormPlacementValues TMainForm::Placement() const { return PlacementOf(this); }

// ---- shut-down -------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing is always allowed; the save runs once, here or at destruction.
    event->accept();
    if (!m_destroyed)
        FormDestroy();
}

void TMainForm::FormDestroy()
{
    // Set first so a second call from the destructor is skipped and BmpListViewChange ignores
    // selection changes during teardown.
    m_destroyed = true;
    // Another program has the catalogue, so the view form's placement is dropped too.
    if (InUse) {
        // Another program has the catalogue: nothing of ours to save.
        if (ViewForm)
            ViewForm->DiscardPlacement();
        return;
    }
    // No new drops are accepted while the catalogue is being saved.
    TopicListBox->SetAcceptFiles(false);
    BmpListView->SetAcceptFiles(false);
    // Saving and settings run in separate Run calls, so settings are still written if saving the
    // catalogue throws.
    Run([this] { SaveChanges(); });
    Run([this] {
        GlyraSettings s;
        s.FitPreviewImage = FitPreview;
        s.MultipleViewStyle = ViewStyle;
        s.ShowSmallProgressBar = ShowProgressBar;
        // The live panel sizes are stored; readSettings reads them back as m_wDiv and m_hDiv.
        s.WDiv = LeftComboPanel->width();
        s.HDiv = PreviewLayoutPanel->height();
        const FormPlacementValues placement = Placement();
        WriteSettings(SettingsFile, s, &placement);
    });
    if (ViewForm)
        ViewForm->SavePlacement();
}

// ---- errors ----------------------------------------------------------------

void TMainForm::ShowError(const std::exception &e)
{
    // The message is the exception's what() read as UTF-8, under the application's display name.
    MessageRequest r;
    r.caption = QApplication::applicationDisplayName();
    r.text = QString::fromUtf8(e.what());
    r.type = MsgDlgType::Error;
    r.buttons = mbOK;
    Dialogs().messageBox(this, r);
}

// Only std::exception is caught; anything else passes on to the caller.
void TMainForm::Run(const std::function<void()> &command)
{
    try {
        command();
    } catch (const std::exception &e) {
        ShowError(e);
    }
    // Refreshed after every command, failed or not, because a command may change the flags in
    // Files without going through SetChanged.
    SaveChangesBtn->setEnabled(Files.ListChanged || Files.DataChanged);
}

ModalResult TMainForm::ask(const QString &text, MsgDlgType type, MsgDlgButtons buttons)
{
    return ShowMessageBox(Dialogs(), this, text, type, buttons, BoxLanguage());
}

// ---- texts and refreshes ---------------------------------------------------

void TMainForm::ApplyTexts()
{
    // The leading space keeps the caption off the button's edge, as in RefreshTopics and
    // UpdatePictureHeader.
    TopicBtn->SetCaption(QStringLiteral(" ") + Text(8));
    BmpBtn->SetCaption(QStringLiteral(" ") + Text(9));
    // Each tool button paired with the number of its tooltip text.
    const std::pair<QToolButton *, int> hints[] = {
        {SaveChangesBtn, 25}, {ImportBtn, 26}, {FitPreviewImageBtn, 47}, {UpBtn, 59}, {DownBtn, 60},
        {AddBtn, 53}, {DeleteBtn, 54}, {RenameBtn, 55}, {CopyBtn, 56}, {PasteBtn, 57}, {SaveBtn, 58},
        {LargeIconsBtn, 50}, {SmallIconsBtn, 51}, {ListBtn, 52}, {HelpBtn, 24}};
    for (auto [button, k] : hints)
        button->setToolTip(Text(k));
}

int TMainForm::CurrentTopic() const
{
    const int row = TopicListBox->currentRow();
    // Returns -1 both when no row is selected and when the row lies outside Topics, for example
    // while list and catalogue disagree.
    return row >= 0 && row < Topics.Count() ? row : -1;
}

void TMainForm::SetCurrentTopic(int index)
{
    // Signals are blocked so no Click follows; callers update LastTopicIndex and the picture list
    // themselves.
    const QSignalBlocker block(TopicListBox);
    TopicListBox->setCurrentRow(index);
}

void TMainForm::RefreshTopics()
{
    QStringList names;
    names.reserve(Topics.Count());
    for (int i = 0; i < Topics.Count(); ++i)
        names.append(NameToText(Topics.Topics(i)->Name));
    TopicListBox->Fill(names);
    // The header shows the topic count through the text's placeholder.
    TopicBtn->SetCaption(QStringLiteral(" ") + FormatText(Text(8), {QString::number(Topics.Count())}));
}

void TMainForm::RefreshPictures()
{
    // Cleared first, so with no current topic the list stays empty and its header shows 0.
    BmpListView->ClearPictures();
    const int t = CurrentTopic();
    if (t >= 0) {
        const TBmpList &items = Topics.Topics(t)->Items;
        QStringList names;
        std::vector<int32_t> offsets;
        names.reserve(items.Count());
        offsets.reserve(size_t(items.Count()));
        for (int i = 0; i < items.Count(); ++i) {
            names.append(NameToText(items.Items(i)->Name));
            offsets.push_back(items.Items(i)->Offset);
        }
        // One step per picture after the first: 10 pictures give 0..9, and an empty topic gives
        // 0..0.
        BmpProgressBar->setRange(0, qMax(0, items.Count() - 1));
        BmpProgressBar->setValue(0);
        // The thumbnails follow in the background, the visible ones first.
        BmpListView->AddItems(names, offsets);
        // m_busyCursor stops a second override cursor from stacking; thumbnailProgress or the
        // destructor restores it.
        if (ShowHourGlass && BmpListView->ThumbnailsWanted() > 0 && !m_busyCursor) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
            m_busyCursor = true;
        }
    }
    UpdatePictureHeader();
}

void TMainForm::thumbnailProgress(int done, int total, bool busy)
{
    if (ShowProgressBar)
        BmpProgressBar->setValue(busy ? qMin(done, BmpProgressBar->maximum()) : BmpProgressBar->maximum());
    // The cursor set in RefreshPictures is restored once the view reports it is no longer busy.
    if (!busy && m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
    Q_UNUSED(total);
}

void TMainForm::UpdatePictureHeader()
{
    BmpBtn->SetCaption(QStringLiteral(" ") + FormatText(Text(9), {QString::number(BmpListView->ItemCount())}));
}

void TMainForm::ClearPreview()
{
    PreviewLabel->clear();
    PreviewImage->SetImage(QImage());
    PreviewPicture.Clear();
    // An empty size tells placePreview there is nothing to place.
    m_previewSize = QSize();
}

void TMainForm::ShowPreview()
{
    // The preview follows the current topic and the picture list's selected row.
    const int t = CurrentTopic();
    const int p = BmpListView->SelectedIndex();
    if (t < 0 || p < 0) {
        ClearPreview();
        return;
    }
    const TTopic *topic = Topics.Topics(t);
    if (p >= topic->Items.Count()) {
        // The list and the topic disagree.
        ClearPreview();
        // Uses the beep service when one was given, else the system beep.
        for (int i = 0; i < 3; ++i)
            m_services.beep ? m_services.beep() : QApplication::beep();
        return;
    }
    // Loads the picture stored at the entry's offset in the data file and renders it on the
    // preview panel's window colour.
    Picture.LoadFromDataFile(DataFileName(), topic->Items.Items(p)->Offset);
    const QImage image = RenderGraphic(TGraphic(Picture), QSize(), PreviewPanel->palette().color(QPalette::Window));
    // A copy is kept so a double-click shows this picture even after Picture is reused, as
    // AddFiles does.
    PreviewPicture = Picture;
    PreviewLabel->setText(QString::fromStdString(Picture.SizeText()));
    m_previewSize = image.size();
    PreviewImage->SetImage(image);
    placePreview();
}

void TMainForm::placePreview()
{
    if (m_previewSize.isEmpty())
        return;
    // The image widget is set to a rectangle computed from the panel size, the image size and the
    // fit and center flags; with Stretch on it paints the image scaled to that rectangle.
    const TFitRect r = FitAndCenter(PreviewPanel->width(), PreviewPanel->height(), m_previewSize.width(),
                                    m_previewSize.height(), FitPreview, CenterPreview);
    PreviewImage->setGeometry(r.Left, r.Top, r.Width, r.Height);
}

void TMainForm::SetChanged(bool list, bool data)
{
    // Flags are only ever raised here: passing false leaves them as they are, and a call with two
    // falses just refreshes the button.
    Files.ListChanged = Files.ListChanged || list;
    Files.DataChanged = Files.DataChanged || data;
    // Guarded for a call made before the toolbar exists.
    if (SaveChangesBtn)
        SaveChangesBtn->setEnabled(Files.ListChanged || Files.DataChanged);
}

void TMainForm::SaveChanges()
{
    // With no pending change nothing is written.
    if (!Files.ListChanged && !Files.DataChanged)
        return;
    // No thumbnail is read while the data file is replaced.
    BmpListView->PauseThumbnails();
    // Thumbnails resume when this goes out of scope, also when the save throws.
    struct Resume {
        TBmpListView *view;
        ~Resume() { view->ResumeThumbnails(); }
    } resume{BmpListView};
    TProgressSink progress(QApplication::applicationDisplayName(), Text(37));
    Files.SaveChanges(&progress);
    // The save may move pictures in the data file, so the view's stored offsets for the current
    // topic are rewritten row by row through ImageIndex, up to the shorter of the two counts.
    const int t = CurrentTopic();
    if (t >= 0) {
        const TBmpList &items = Topics.Topics(t)->Items;
        for (int i = 0; i < items.Count() && i < BmpListView->ItemCount(); ++i)
            BmpListView->SetImageOffset(BmpListView->ImageIndex(i), items.Items(i)->Offset);
    }
}

// ---- setters ---------------------------------------------------------------

void TMainForm::SetTopicSideActive(bool flag)
{
    // The lowered header button marks which side the toolbar commands act on.
    if (flag == TopicSideActive)
        return;
    TopicSideActive = flag;
    TopicBtn->SetLowered(flag);
    BmpBtn->SetLowered(!flag);
}

void TMainForm::SetCenterPreview(bool v)
{
    // Each setter below skips work when the value is unchanged, except while settings are being
    // read.
    if (!Initializing && v == CenterPreview)
        return;
    CenterPreview = v;
    ShowPreview();
}

void TMainForm::SetFitPreview(bool v)
{
    // The checkable button toggles itself on click, so its check is reset to the state even when
    // nothing else changes.
    if (!Initializing && v == FitPreview) {
        FitPreviewImageBtn->setChecked(v);
        return;
    }
    FitPreview = v;
    FitPreviewImageBtn->setChecked(v);
    PreviewImage->Stretch = v;
    ShowPreview();
}

void TMainForm::SetViewStyle(int v)
{
    // An out-of-range style falls back to 0, large icons.
    if (v < 0 || v > 2)
        v = 0;
    QToolButton *buttons[] = {LargeIconsBtn, SmallIconsBtn, ListBtn};
    // All three buttons are rechecked before the early return, so clicking the active style, which
    // unchecks it, checks it again.
    for (int i = 0; i < 3; ++i)
        buttons[i]->setChecked(i == v);
    if (!Initializing && v == ViewStyle)
        return;
    ViewStyle = v;
    BmpListView->SetViewStyle(TViewStyle(v));
}

void TMainForm::SetShowProgressBar(bool v)
{
    if (!Initializing && v == ShowProgressBar)
        return;
    ShowProgressBar = v;
    BmpProgressBar->setVisible(v);
}

// ---- events ----------------------------------------------------------------

void TMainForm::keyPressEvent(QKeyEvent *event)
{
    // Keys that reach the window itself take the same Ctrl+Tab and F2 path as keys on the watched
    // controls.
    if (!eventFilter(this, event))
        QMainWindow::keyPressEvent(event);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The window sees these keys before its controls.
        auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Tab moves focus between the two lists; when neither has focus it only flips the
        // active side.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
            if (TopicListBox->hasFocus())
                BmpListView->setFocus(Qt::TabFocusReason);
            else if (BmpListView->hasFocus())
                TopicListBox->setFocus(Qt::TabFocusReason);
            else
                SetTopicSideActive(!TopicSideActive);
            return true;
        }
        // F2 saves through Run, like the save button.
        if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
            Run([this] { SaveChanges(); });
            return true;
        }
        break;
    }
    // Focusing a list makes its side the target of the toolbar commands.
    case QEvent::FocusIn:
        if (watched == TopicListBox)
            SetTopicSideActive(true);
        else if (watched == BmpListView)
            SetTopicSideActive(false);
        break;
    case QEvent::Resize:
        if (watched == TopicPanel)
            TopicPanelResize();
        else if (watched == ExtViewPanel)
            ExtViewPanelResize();
        else if (watched == PreviewPanel)
            PreviewPanelResize();
        break;
    default:
        break;
    }
    // Each event is still passed on, so handled resizes and focus changes reach their widgets.
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::TopicPanelResize()
{
    const int w = TopicPanel->width(), h = TopicPanel->height();
    // 6 px side margins, the list below the 24 px header area and 5 px from the bottom: a 141 ×
    // 260 panel gives a 129 × 231 list.
    TopicListBox->setGeometry(6, 24, w - 2 * 6, h - 24 - 5);
    TopicBtn->setGeometry(6, 4, w - 2 * 6, 18);
}

void TMainForm::ExtViewPanelResize()
{
    const int w = ExtViewPanel->width();
    BmpBtn->setGeometry(4, 4, w - 2 * 4 - 2, 18);
    // The progress bar stays 10 px from the right edge and 10 px from the top.
    BmpProgressBar->move(w - BmpProgressBar->width() - 10, 10);
}

void TMainForm::PreviewPanelResize() { placePreview(); }

void TMainForm::TopicListBoxClick()
{
    const int cur = CurrentTopic();
    // Clicking the topic already shown does not reload its pictures.
    if (cur == LastTopicIndex)
        return;
    LastTopicIndex = cur;
    RefreshPictures();
    ShowPreview();
}

void TMainForm::BmpListViewChange()
{
    // Ignored after FormDestroy and while Moving is set, where the caller refreshes the preview
    // once itself.
    if (m_destroyed || Moving)
        return;
    ShowPreview();
}

void TMainForm::BmpListViewEdited(int row, const QString &caption) { SetPictureName(CurrentTopic(), row, caption); }

// ---- topic and picture commands -----------------------------------------

void TMainForm::SaveChangesBtnClick() { SaveChanges(); }

void TMainForm::AddBtnClick(bool ctrl)
{
    if (TopicSideActive) {
        QString name;
        // An empty or cancelled name adds nothing.
        if (InputNameDefault(Dialogs(), this, Text(2), Text(3), QString(), name, BoxLanguage()) && !name.isEmpty())
            AddTopic(TextToName(name), ctrl);
        return;
    }
    // Pictures need a current topic to go into.
    if (CurrentTopic() < 0)
        return;
    // An open in-place edit is ended before the file dialog opens.
    BmpListView->CancelEdit();
    FileDialogRequest r;
    r.fileName = QStringLiteral("*.bmp;*.ico;*.emf;*.wmf");
    r.defaultExt = QStringLiteral("bmp");
    r.filter = QStringLiteral("All (*.bmp, *.ico, *.emf, *.wmf)|*.bmp;*.ico;*.emf;*.wmf");
    r.allowMultiSelect = true;
    r.fileMustExist = true;
    if (Dialogs().openFile(this, r) && !r.files.isEmpty())
        AddFiles(r.files);
}

void TMainForm::AddTopic(const std::string &name, bool insert)
{
    // The new topic is made current, LastTopicIndex follows it, and its empty picture list and
    // preview are shown.
    auto topic = std::make_unique<TTopic>(name);
    int index;
    if (insert) {
        index = CurrentTopic();
        Topics.Insert(index, std::move(topic)); // -1: "List index out of bounds (-1)"
    } else {
        index = Topics.Add(std::move(topic));
    }
    RefreshTopics();
    SetCurrentTopic(index);
    LastTopicIndex = index;
    RefreshPictures();
    ShowPreview();
    SetChanged(true, false);
}

void TMainForm::AddFiles(const QStringList &files)
{
    const int t = CurrentTopic();
    if (t < 0)
        return;
    bool shown = true; // whether the list shows every picture added so far
    // Each file is loaded, appended to the data file, then listed; only the last file refreshes
    // the view.
    for (int i = 0; i < files.size(); ++i) {
        const bool last = i == files.size() - 1;
        const QString &path = files[i];
        try {
            Picture.LoadFromFile(path.toStdString());
            // The picture is appended to the data file before the entry is made, so a file that
            // fails to load leaves no entry.
            const int32_t offset = Files.AppendPicture(Picture);
            AddImage(t, TextToName(QFileInfo(path).fileName()), last, offset);
            // After a success shown is true only for the last file. For three files where the
            // second fails and the user answers Yes: the first leaves shown false, the failure
            // refreshes and sets it true, and the third refreshes again.
            shown = last;
        } catch (const std::exception &) {
            if (last) {
                ask(FormatText(Text(19), {path}), MsgDlgType::Warning, mbOK);
                break;
            }
            // A failure before the last file asks whether to go on; Cancel stops the batch, Yes
            // shows what was added so far.
            if (ask(FormatText(Text(20), {path}), MsgDlgType::Warning, mbYes | mbCancel) == mrCancel)
                break;
            RefreshPictures();
            ShowPreview();
            shown = true;
        }
    }
    // A batch that ends in an error still shows what it added.
    if (!shown) {
        RefreshPictures();
        ShowPreview();
    }
    // The list is saved after every batch, including one ended by Cancel.
    Files.SaveList();
}

void TMainForm::AddImage(int topicIndex, const std::string &name, bool refresh, int32_t offset)
{
    Topics.Topics(topicIndex)->AddBmp(name, offset);
    if (refresh) {
        RefreshPictures();
        // Scrolls to the new last row, where the added picture lands.
        if (BmpListView->ItemCount() > 0)
            BmpListView->scrollTo(BmpListView->model()->index(BmpListView->ItemCount() - 1, 0));
        ShowPreview();
    }
    SetChanged(true, false);
}

void TMainForm::SetPictureName(int topicIndex, int itemIndex, const QString &name)
{
    // A row outside the picture list throws; Run shows the message and nothing is renamed.
    if (itemIndex < 0 || itemIndex >= BmpListView->ItemCount())
        throw toolbox::Exception("Incorrect bmp item in Rename op!");
    Topics.Bmp(topicIndex, itemIndex)->Name = TextToName(name);
    BmpListView->SetCaption(itemIndex, name);
    SetChanged(true, false);
}

void TMainForm::DeleteBtnClick() { TopicSideActive ? DeleteTopics() : DeletePictures(); }

void TMainForm::DeleteTopics()
{
    const int cur = CurrentTopic();
    if (cur < 0)
        return;
    // With one topic marked, that topic is named; with none, the current one is marked for the
    // deletion and unmarked if the user cancels; with several, only their count is given.
    const int n = TopicListBox->MarkedCount();
    QString question;
    if (n == 1) {
        // Name the topic that goes, which need not be the current one.
        int marked = 0;
        // Finds the first marked row; MarkedCount of 1 means one exists.
        while (!TopicListBox->Marked(marked))
            ++marked;
        question = FormatText(Text(4), {NameToText(Topics.Topics(marked)->Name)});
    } else if (n == 0) {
        question = FormatText(Text(4), {NameToText(Topics.Topics(cur)->Name)});
        TopicListBox->SetMarked(cur, true);
    } else {
        question = FormatText(Text(34), {QString::number(n)});
    }
    if (ask(question, MsgDlgType::Confirmation, mbOKCancel) != mrOk) {
        if (n == 0)
            TopicListBox->SetMarked(cur, false);
        return;
    }
    int before = 0;
    // Walking from the end keeps unvisited indexes valid. The list is not refilled until
    // afterwards, so its marks still match the old rows.
    for (int i = Topics.Count() - 1; i >= 0; --i) {
        if (!TopicListBox->Marked(i))
            continue;
        Topics.Delete(i);
        if (i < cur)
            ++before;
    }
    RefreshTopics();
    // Marked topics before the current one shift it up. For example, with current 3 and topics 1
    // and 5 deleted, before is 1 and row 2 holds the old topic 3. If the current topic is deleted,
    // the next one takes its row, or the last one if none follows.
    const int now = qMin(cur - before, Topics.Count() - 1);
    SetCurrentTopic(now);
    LastTopicIndex = now;
    RefreshPictures();
    ShowPreview();
    SetChanged(true, true);
}

void TMainForm::DeletePictures()
{
    const int t = CurrentTopic();
    // Nothing happens without a current topic and at least one selected picture.
    const QList<int> rows = BmpListView->SelectedRows();
    if (t < 0 || rows.isEmpty())
        return;
    BmpListView->CancelEdit();
    TTopic *topic = Topics.Topics(t);
    const QString question = rows.size() == 1
                                 ? FormatText(Text(5), {BmpListView->Caption(rows.first())})
                                 : FormatText(Text(35), {QString::number(rows.size())});
    if (ask(question, MsgDlgType::Confirmation, mbOKCancel) != mrOk)
        return;
    {
        // The existing comment covers the flag. SelectedRows is walked from its end back to its
        // start, so with rows in ascending order each deletion leaves the rows still to delete in
        // place.
        FlagGuard moving(Moving); // one preview at the end, not one per row
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            BmpListView->DeleteItem(*it);
            // A row beyond the topic's entries is removed from the view only.
            if (*it < topic->Items.Count())
                topic->DeleteBmp(*it);
        }
    }
    UpdatePictureHeader();
    // Scrolls to the row that took the first deleted picture's place, or to the new last row; -1
    // means the list is empty.
    const int adjusted = qMin(rows.first(), BmpListView->ItemCount() - 1);
    if (adjusted >= 0)
        BmpListView->scrollTo(BmpListView->model()->index(adjusted, 0));
    ShowPreview();
    SetChanged(true, true);
}

void TMainForm::RenameBtnClick()
{
    if (TopicSideActive) {
        const int cur = CurrentTopic();
        if (cur < 0)
            return;
        // The dialog starts from the current name; the list row's text is set directly, without a
        // refill.
        QString value = NameToText(Topics.Topics(cur)->Name);
        if (!InputName(Dialogs(), this, Text(6), Text(3), value, BoxLanguage()))
            return;
        Topics.Topics(cur)->Name = TextToName(value);
        TopicListBox->item(cur)->setText(value);
        SetChanged(true, false);
        return;
    }
    // The picture side renames the selected row through SetPictureName, which also updates the
    // view's caption.
    const int b = BmpListView->SelectedIndex();
    if (CurrentTopic() < 0 || b < 0)
        return;
    BmpListView->CancelEdit();
    QString value = BmpListView->Caption(b);
    if (InputName(Dialogs(), this, Text(7), Text(3), value, BoxLanguage()))
        SetPictureName(CurrentTopic(), b, value);
}

void TMainForm::UpBtnClick() { TopicSideActive ? MoveTopic(-1) : MovePicture(-1); }
void TMainForm::DownBtnClick() { TopicSideActive ? MoveTopic(1) : MovePicture(1); }

void TMainForm::MoveTopic(int delta)
{
    const int cur = CurrentTopic();
    if (cur < 0)
        return;
    const int to = cur + delta;
    // A move past either end changes nothing. In either case LastTopicIndex is resynced below.
    if (to >= 0 && to < Topics.Count()) {
        Topics.Move(cur, to);
        const QSignalBlocker block(TopicListBox);
        // The item is moved rather than the list refilled, and the signal blocker stops a Click
        // for the row change.
        QListWidgetItem *item = TopicListBox->takeItem(cur); // the mark travels with it
        TopicListBox->insertItem(to, item);
        TopicListBox->setCurrentRow(to);
        SetChanged(true, false);
    }
    LastTopicIndex = CurrentTopic();
}

void TMainForm::MovePicture(int delta)
{
    const int t = CurrentTopic();
    const int b = BmpListView->SelectedIndex();
    if (t < 0 || b < 0)
        return;
    // Set before the early returns; the swap and reselection below would otherwise each redraw the
    // preview, which keeps showing the same picture.
    FlagGuard moving(Moving);
    BmpListView->CancelEdit();
    const int to = b + delta;
    if (to < 0 || to >= BmpListView->ItemCount())
        return;
    Topics.Topics(t)->Items.Move(b, to);
    BmpListView->SwapItems(b, to);
    BmpListView->DeselectAll();
    BmpListView->SelectOnly(to);
    SetChanged(true, false);
}

bool TMainForm::TopicDragOver(QPoint point) const
{
    const int row = TopicListBox->indexAt(point).row();
    // Drops are accepted only on an existing topic other than the current one.
    return row >= 0 && row < Topics.Count() && row != CurrentTopic();
}

void TMainForm::MovePicturesToTopic(int a)
{
    const int t = CurrentTopic();
    const QList<int> rows = BmpListView->SelectedRows();
    if (t < 0 || a < 0 || a >= Topics.Count() || a == t || rows.isEmpty())
        return;
    TTopic *source = Topics.Topics(t);
    TTopic *target = Topics.Topics(a);
    const QString targetName = NameToText(target->Name);
    const QString question = rows.size() < 2
                                 ? FormatText(Text(38), {BmpListView->Caption(rows.first()), targetName})
                                 : FormatText(Text(39), {QString::number(rows.size()), targetName});
    if (ask(question, MsgDlgType::Confirmation, mbOKCancel) != mrOk)
        return;
    // Entries are copied to the target by name and offset before being removed from the source;
    // the picture data stays at its offset, which is why only the list is marked changed.
    for (int r : rows)
        if (r < source->Items.Count())
            target->AddBmp(source->Items.Items(r)->Name, source->Items.Items(r)->Offset);
    {
        FlagGuard moving(Moving);
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            BmpListView->DeleteItem(*it);
            if (*it < source->Items.Count())
                source->DeleteBmp(*it);
        }
    }
    UpdatePictureHeader();
    const int adjusted = qMin(rows.first(), BmpListView->ItemCount() - 1);
    if (adjusted >= 0)
        BmpListView->scrollTo(BmpListView->model()->index(adjusted, 0));
    ShowPreview();
    SetChanged(true, false);
}

void TMainForm::TopicListBoxDropFiles(QPoint point, const QStringList &files)
{
    const int row = TopicListBox->indexAt(point).row();
    if (row < 0 || row >= Topics.Count())
        return;
    // The target topic is made current and shown before the question, so the user sees where the
    // files will go.
    SetCurrentTopic(row);
    LastTopicIndex = row;
    BmpListView->CancelEdit();
    RefreshPictures();
    ShowPreview();
    // The window is brought forward so the question appears over it after the drop.
    raise();
    activateWindow();
    const QString question =
        FormatText(Text(23), {QString::number(files.size()), NameToText(Topics.Topics(row)->Name)});
    if (ask(question, MsgDlgType::Confirmation, mbYesNo) == mrYes)
        AddFiles(files);
}

// The drop point is ignored; the files always go to the current topic.
void TMainForm::BmpListViewDropFiles(QPoint, const QStringList &files)
{
    const int t = CurrentTopic();
    if (t < 0)
        return;
    BmpListView->CancelEdit();
    raise();
    activateWindow();
    const QString question =
        FormatText(Text(23), {QString::number(files.size()), NameToText(Topics.Topics(t)->Name)});
    if (ask(question, MsgDlgType::Confirmation, mbYesNo) == mrYes)
        AddFiles(files);
}

} // namespace glyra
