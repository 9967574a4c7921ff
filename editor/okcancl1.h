#pragma once
// The OK/Cancel dialog base: a fixed dialog centred on the screen, a framed
// bevel, "OK" (default, result OK) and "Cancel" (Escape, result Cancel) at the
// bottom right. Derived dialogs place their controls inside the bevel.
#include <QDialog>

class QFrame;
class QPushButton;

namespace tessaro {

class TOKBottomDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOKBottomDlg(QWidget *parent = nullptr);

    QFrame *Bevel1 = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    // Sets the client area; the bevel and the buttons follow it.
    void setClientSize(int width, int height);
    // The area inside the bevel, for the derived dialog's controls.
    QRect bevelContents() const;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace tessaro
