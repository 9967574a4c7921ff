#pragma once
// The about box: title, picture, version and copyright read from the program
// file's own version resource, a freeware notice and three contact links. A
// double-click swaps the contents for a scrolling hidden text.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QUrl;

namespace toolbox::ui {
class LinkLabel;
class TSecretPanel;
} // namespace toolbox::ui

namespace tessaro {

// The author's addresses, as the links show and open them.
struct AuthorContact {
    static const char *const EMail;
    static const char *const WWW;
    static const char *const ICQ;
    static const char *const ICQPage; // the ICQ service's page for the number
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // Opens an address through the desktop; tests record it instead.
    using UrlOpener = std::function<void(const QUrl &)>;
    // `programFile`: the file whose version resource is shown (empty: this program).
    explicit TAboutBox(QWidget *parent = nullptr, const QString &programFile = QString(),
                       UrlOpener openUrl = UrlOpener());
    ~TAboutBox() override;

    toolbox::ui::TSecretPanel *rxscPanelAbout = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *rxlblTitle = nullptr;
    QLabel *rxlblVersion = nullptr;
    QLabel *RxlblCopyRight = nullptr;
    QLabel *lblLicense = nullptr;
    QLabel *lblContactInfo = nullptr;
    toolbox::ui::LinkLabel *lblEMail = nullptr;
    toolbox::ui::LinkLabel *lblWWW = nullptr;
    toolbox::ui::LinkLabel *lblICQ = nullptr;
    QPushButton *OKButton = nullptr;

    void rxscPanelAboutDblClick();
    void lblEMailClick();
    void lblWWWClick();
    void lblICQClick();
    void OKButtonClick();

    // The hidden one-liners, each followed by an empty line.
    static QStringList hiddenText();
    // The program's 64 by 64 picture.
    static QPixmap programPicture();

    // The About command: creates the box, shows it modally and destroys it.
    static void Execute(QWidget *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QString &programFile);
    UrlOpener m_openUrl;
};

} // namespace tessaro
