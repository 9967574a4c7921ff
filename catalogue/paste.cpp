/*
 * Builds the paste dialog and runs the main form's paste and copy of pictures. PastePicture takes
 * the clipboard's picture and renders it once for the dialog's preview and size text. Only after
 * OK with a non-empty name does it append the picture's bytes through Files and add a list entry
 * under the current topic, carrying the returned offset. CopyPicture hands the previewed picture
 * to the clipboard.
 */
#include "paste.h"

#include "main.h"
#include "glyra/graphic.h"
#include "glyra/pictureclipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>

namespace glyra {

using namespace toolbox::ui;

TPasteForm::TPasteForm(const QImage &image, const QString &defaultExt, int lang, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasteForm"));
    setWindowTitle(LoadText(lang, 18));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // All geometry is in fixed pixels: the preview, size and name sit inside the sunken panel, and
    // the two buttons sit below it.
    setFixedSize(300, 148);
    BackPanel = new QFrame(this);
    BackPanel->setObjectName(QStringLiteral("BackPanel"));
    BackPanel->setGeometry(5, 8, 289, 97);
    BackPanel->setFrameShape(QFrame::Panel);
    BackPanel->setFrameShadow(QFrame::Sunken);
    PreviewPanel = new QFrame(BackPanel);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    PreviewPanel->setGeometry(8, 14, 73, 69);
    PreviewPanel->setFrameShape(QFrame::Box);
    PreviewPanel->setFrameShadow(QFrame::Sunken);
    PreviewImage = new TPreviewImage(PreviewPanel);
    PreviewImage->setObjectName(QStringLiteral("PreviewImage"));
    PreviewImage->setGeometry(PreviewPanel->contentsRect());
    PreviewImage->SetImage(image); // natural size from the top-left, clipped
    // The size shown is that of the rendered image passed in, in pixels.
    SizeLabel = new QLabel(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()), BackPanel);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SizeLabel->setGeometry(88, 14, 193, 16);
    NameLabel = new QLabel(LoadText(lang, 3), BackPanel);
    NameLabel->setObjectName(QStringLiteral("NameLabel"));
    NameLabel->setGeometry(88, 48, 193, 14);
    BitmapNameEdit = new QLineEdit(BackPanel);
    BitmapNameEdit->setObjectName(QStringLiteral("BitmapNameEdit"));
    BitmapNameEdit->setGeometry(88, 62, 193, 21);
    // The name starts as NewImage. plus the kind's extension, e.g. NewImage.bmp, and is fully
    // selected so typing replaces it.
    BitmapNameEdit->setText(QStringLiteral("NewImage.") + defaultExt);
    BitmapNameEdit->selectAll();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(72, 112, 75, 24);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(LoadText(lang, 22), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(153, 112, 75, 24);
    // Cancel never takes the default role, so Enter presses OK even while Cancel has focus.
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The preview's double click is re-emitted as the form's own signal, so the caller can react
    // while the dialog runs modally.
    connect(PreviewImage, &TPreviewImage::doubleClicked, this, &TPasteForm::PreviewDoubleClicked);
    setTabOrder(BitmapNameEdit, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    BitmapNameEdit->setFocus();
    // Centred on the primary screen's work area; without a primary screen the window keeps Qt's
    // placement.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TMainForm::PastePicture()
{
    const int t = CurrentTopic();
    // No current topic (a negative index) means there is nothing to paste into.
    if (t < 0)
        return;
    BmpListView->CancelEdit();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // When ClipboardHasPicture is false, the paste ends without a message.
    if (!ClipboardHasPicture(data))
        return;
    TGlyraPicture pasted = PictureFromMimeData(data);
    const QImage image = RenderGraphic(TGraphic(pasted), QSize(), palette().color(QPalette::Button));
    TPasteForm form(image, QString::fromStdString(DefaultExtension(pasted.Kind())), Language, this);
    // pasted is captured by reference; the form is declared after it, so the form and this
    // connection are destroyed first.
    connect(&form, &TPasteForm::PreviewDoubleClicked, this, [this, &pasted] { Run([&] { ShowFullView(pasted); }); });
    // Cancel, or OK with an empty name, leaves Picture and the files untouched.
    if (ShowModal(form) != QDialog::Accepted || form.BitmapNameEdit->text().isEmpty())
        return;
    Picture = pasted;
    // AppendPicture writes the bytes of Picture, which is set just above, and the offset it
    // returns goes with the new list entry.
    const int32_t offset = Files.AppendPicture(Picture);
    // The list file follows with the next save.
    AddImage(t, TextToName(form.BitmapNameEdit->text()), true, offset);
}

void TMainForm::CopyPicture()
{
    // Copies only when an entry is selected and the preview picture is not empty.
    if (BmpListView->SelectedIndex() < 0 || PreviewPicture.Empty())
        return;
    // Icons go out on the button face, with their own bytes beside.
    CopyPictureToClipboard(PreviewPicture, palette().color(QPalette::Button));
}

} // namespace glyra
