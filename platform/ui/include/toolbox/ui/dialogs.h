#pragma once
// Every modal interaction of the programs goes through Dialogs. Windows get one
// at construction: QtDialogs shows the real thing, ScriptedDialogs (tests)
// records what was asked and answers from a script.
#include <QColor>
#include <QMap>
#include <QFont>
#include <QString>
#include <QStringList>

class QMessageBox;
class QPrinter;
class QWidget;

namespace toolbox::ui {

enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Button flags; a set of them is MsgDlgButtons.
enum MsgDlgBtn : unsigned {
    mbNone = 0,
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};
using MsgDlgButtons = unsigned;
constexpr MsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr MsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr MsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

enum ModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrHelp = 11,
};

ModalResult resultOf(MsgDlgBtn button);
// Buttons in the order they are shown, left to right.
QList<MsgDlgBtn> buttonsInOrder(MsgDlgButtons buttons);
// Caption of a button as the programs show it ("&Yes", "OK", "N&o to All"...).
QString buttonCaption(MsgDlgBtn button);
// Caption used when a request leaves its own empty ("Warning", "Error", ...).
QString defaultCaption(MsgDlgType type);

struct MessageRequest {
    QString caption; // empty: the type's caption, or the application's title for Custom
    QString text;
    MsgDlgType type = MsgDlgType::Information;
    MsgDlgButtons buttons = mbOK;
    MsgDlgBtn defaultButton = mbNone; // mbNone: the first button shown
    MsgDlgBtn escapeButton = mbNone;  // mbNone: Cancel, else No, else OK when present
    int helpContext = 0;
    QMap<MsgDlgBtn, QString> buttonCaptions; // a program's own captions; missing: buttonCaption()
};

// A one-line text prompt with the program's own button captions.
struct InputRequest {
    QString caption;
    QString prompt;
    QString value; // in: offered, fully selected; out: the text when confirmed
    QString okCaption = QStringLiteral("OK");
    QString cancelCaption = QStringLiteral("Cancel");
    int maxLength = 0; // 0: no limit
};

// What Escape (or closing the box) answers for a request.
ModalResult escapeResult(const MessageRequest &request);
MsgDlgBtn effectiveDefault(const MessageRequest &request);

struct FileDialogRequest {
    QString title;
    QString initialDir;
    QString fileName;   // in: proposed name; out: the chosen file
    QString filter;     // "Pascal files (*.pas)|*.pas|All files (*.*)|*.*"
    int filterIndex = 1; // 1-based, in and out
    QString defaultExt; // without the dot; added when the typed name has none
    bool overwritePrompt = false;
    bool fileMustExist = false;
    bool allowMultiSelect = false;
    QStringList files;  // out: every chosen file (one unless multi-select)
};

// Converts "Desc|*.a;*.b|Desc2|*.c" into Qt's "Desc (*.a *.b);;Desc2 (*.c)" list.
QStringList qtFilters(const QString &filter);

struct PrintRequest {
    QPrinter *printer = nullptr; // configured by the dialog
    int copies = 1;              // in and out
    int fromPage = 0, toPage = 0; // 0: all pages
    bool selectionOnly = false;
    bool offerPageRange = true;   // false: every job prints all pages
    bool offerPrintToFile = true;
    bool warnNoPrinter = false;   // tell the user instead of showing a dialog without printers
};

struct CalculatorRequest {
    QString title = QStringLiteral("Calculator");
    double value = 0; // in: shown at opening; out: the result when confirmed
    int precision = 15;
};

// The font dialog speaks in style names ("Book", "Oblique") and whole points;
// the programs keep bold and italic flags and often pixel sizes. The start
// font names the style of `font`, so the dialog preselects it; the result
// turns the dialog's answer back into flags, with no style name left (which
// would override them), and keeps the pixel size unless the size was changed.
QFont fontDialogStart(const QFont &font);
QFont fontDialogResult(const QFont &original, const QFont &chosen);

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual ModalResult messageBox(QWidget *parent, const MessageRequest &request) = 0;
    // False when cancelled; value is changed only when confirmed.
    virtual bool inputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value) = 0;
    // The request's captions and length limit are for the box on screen; by
    // default it goes through inputQuery(), which is what a script answers.
    virtual bool inputBox(QWidget *parent, InputRequest &request);
    virtual bool openFile(QWidget *parent, FileDialogRequest &request) = 0;
    virtual bool saveFile(QWidget *parent, FileDialogRequest &request) = 0;
    virtual bool print(QWidget *parent, PrintRequest &request) = 0;
    virtual bool selectFont(QWidget *parent, QFont &font) = 0;
    virtual bool selectColor(QWidget *parent, QColor &color) = 0;
    virtual bool browseFolder(QWidget *parent, const QString &caption, QString &folder) = 0;
    virtual bool calculate(QWidget *parent, CalculatorRequest &request) = 0;

    // Shorthand for the common case.
    ModalResult message(QWidget *parent, const QString &text, MsgDlgType type, MsgDlgButtons buttons,
                        const QString &caption = QString());
};

class QtDialogs : public Dialogs {
public:
    ModalResult messageBox(QWidget *parent, const MessageRequest &request) override;
    bool inputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value) override;
    bool openFile(QWidget *parent, FileDialogRequest &request) override;
    bool saveFile(QWidget *parent, FileDialogRequest &request) override;
    bool print(QWidget *parent, PrintRequest &request) override;
    bool selectFont(QWidget *parent, QFont &font) override;
    bool selectColor(QWidget *parent, QColor &color) override;
    bool browseFolder(QWidget *parent, const QString &caption, QString &folder) override;
    bool calculate(QWidget *parent, CalculatorRequest &request) override;
};

// Lays out a message box's text on lines no wider than they need, the box no
// wider than maxBoxWidth (QtDialogs gives half the screen it opens on). Text
// that must wrap is spread evenly over its lines, so that no last word stands
// alone on one. Call it once the box has its text, icon and buttons.
void fitMessageText(QMessageBox &box, int maxBoxWidth);

// The dialogs the running program uses (a QtDialogs unless replaced).
Dialogs &defaultDialogs();

} // namespace toolbox::ui
