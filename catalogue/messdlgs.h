#pragma once
// The catalogue's texts in three languages, its message and input boxes with
// captions and buttons in nine, and the seam that shows them.
#include "toolbox/ui/dialogs.h"

#include <QDialog>
#include <QString>

#include <initializer_list>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace glyra {

using toolbox::ui::ModalResult;
using toolbox::ui::MsgDlgBtn;
using toolbox::ui::MsgDlgButtons;
using toolbox::ui::MsgDlgType;

inline constexpr char kVersion[] = "2.61";

// The value of Lang (only its low byte counts) as the language of the
// numbered texts: 0 English, 1 Russian, 2 Portuguese.
int TextLanguage(int lang);
// The language of the message and input boxes: 0 to 8, English past that.
int BoxLanguage(int lang);

// Text k in the language of Lang; an unused number gives an empty text.
QString LoadText(int lang, int k);
// Replaces each %s and %d of a text, in order, by the next value.
QString FormatText(const QString &text, std::initializer_list<QString> values);

QString BoxCaption(int boxLanguage, MsgDlgType type); // Custom: the application's title
QString BoxButtonCaption(int boxLanguage, MsgDlgBtn button);

// Names are bytes: shown as UTF-8 when they are valid UTF-8, else as Windows-1252;
// a name typed in the window is kept as UTF-8 unless it is plain ASCII.
QString NameToText(const std::string &name);
std::string TextToName(const QString &text);

// The request ShowMessageBox passes on: captions of the language, default OK,
// else Yes, else Retry; Escape Cancel, else No, else OK.
toolbox::ui::MessageRequest MessageBoxRequest(const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                                              int boxLanguage, int helpContext = 0);
ModalResult ShowMessageBox(toolbox::ui::Dialogs &dialogs, QWidget *parent, const QString &text, MsgDlgType type,
                           MsgDlgButtons buttons, int boxLanguage, int helpContext = 0);
// True on OK, with value holding the edited text (also an empty one).
bool InputName(toolbox::ui::Dialogs &dialogs, QWidget *parent, const QString &caption, const QString &prompt,
               QString &value, int boxLanguage);
bool InputNameDefault(toolbox::ui::Dialogs &dialogs, QWidget *parent, const QString &caption,
                      const QString &prompt, const QString &initial, QString &value, int boxLanguage);

// Sizes in dialog units of a font, converted to pixels to the nearest pixel.
struct DialogUnits {
    explicit DialogUnits(const QFont &font);
    int x(int units) const;
    int y(int units) const;
    int charWidth = 0;  // average width of A-Z and a-z
    int charHeight = 0;
};

// The catalogue's message box, laid out as it always has been: icon, wrapped
// text, buttons in their fixed order centred below.
class TMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TMessageForm(const toolbox::ui::MessageRequest &request, QWidget *parent = nullptr);
    ModalResult Result() const { return m_result; }
    QLabel *Message = nullptr;
    QLabel *Icon = nullptr; // null for a custom box

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void press(MsgDlgBtn button);
    ModalResult m_result = toolbox::ui::mrCancel;
    MsgDlgBtn m_escape = toolbox::ui::mbNone;
    bool m_pressing = false;
};

// The name prompt: 180 x 63 units, at most 255 characters.
class TInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputForm(const toolbox::ui::InputRequest &request, QWidget *parent = nullptr);
    QLabel *Prompt = nullptr;
    QLineEdit *Edit = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
};

// The program's dialogs: the catalogue's own message and input boxes, the
// platform's file and folder dialogs.
class TGlyraDialogs : public toolbox::ui::QtDialogs {
public:
    ModalResult messageBox(QWidget *parent, const toolbox::ui::MessageRequest &request) override;
    bool inputBox(QWidget *parent, toolbox::ui::InputRequest &request) override;
};

} // namespace glyra
