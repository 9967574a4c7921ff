#pragma once
// The paste dialog: the clipboard's picture, its size and a name for it.
#include <QDialog>
#include <QImage>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace glyra {

class TPreviewImage;

class TPasteForm : public QDialog {
    Q_OBJECT
public:
    TPasteForm(const QImage &image, const QString &defaultExt, int lang, QWidget *parent = nullptr);
    QFrame *BackPanel = nullptr;
    QFrame *PreviewPanel = nullptr;
    TPreviewImage *PreviewImage = nullptr;
    QLabel *SizeLabel = nullptr, *NameLabel = nullptr;
    QLineEdit *BitmapNameEdit = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

Q_SIGNALS:
    void PreviewDoubleClicked();
};

} // namespace glyra
