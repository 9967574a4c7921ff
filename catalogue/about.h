#pragma once
// The about box: program, version, address, and the catalogue's size.
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace toolbox::ui {
class LinkLabel;
}

namespace glyra {

inline constexpr char kAuthorUrl[] = "http://glyra.sourceforge.net/";

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    TAboutBox(int lang, int topics, int pictures, std::function<void(const QString &)> openUrl,
              QWidget *parent = nullptr);
    QWidget *GF1 = nullptr;
    QLabel *ProgramIcon = nullptr, *ProductName = nullptr, *VersionLabel = nullptr, *TopicsNumLabel = nullptr,
           *BitmapsNumLabel = nullptr;
    toolbox::ui::LinkLabel *UrlLabel = nullptr;
    QPushButton *OKButton = nullptr;
    void CopyUrl(); // the link's context menu item "Copy"

private:
    std::function<void(const QString &)> m_openUrl;
};

} // namespace glyra
