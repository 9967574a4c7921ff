/*
 * Supplies the numbered interface texts in three languages, message box captions and button names
 * in nine, and the dialogs that show them. The low byte of a language setting picks the column:
 * TextLanguage for the numbered texts and BoxLanguage for box captions and buttons.
 * MessageBoxRequest builds a MessageRequest with captions, a default button and an escape button;
 * ShowMessageBox and InputName pass requests to a Dialogs object. TGlyraDialogs answers those
 * requests with TMessageForm and TInputForm, which lay out their controls in dialog units taken
 * from the font.
 */
#include "messdlgs.h"

#include "toolbox/ansi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QStyle>

namespace glyra {

using namespace toolbox::ui;

namespace {

// The numbered texts; text 21 is the about box's own line.
struct NumberedText { int number; const char *english, *russian, *portuguese; };
// Lookup is by the number field, not by position, so numbers may skip. A number that is not listed
// gives an empty string.
constexpr NumberedText kTexts[] = {
    {1, "Bad data file",
        "Плохой файл данных",
        "Arquivo de dados danificado"},
    {2, "Add topic",
        "Добавление  раздела",
        "Acrescenta tópico"},
    {3, "Name:",
        "Название:",
        "Nome:"},
    {4, "Do you really want to delete the selected topic '%s'?",
        "Удалить раздел '%s' и все содержащиеся в нем картинки?",
        "Você quer realmente apagar o tópico selecionado '%s'?"},
    {5, "Do you really want to delete the selected image '%s'?",
        "Удалить картинку '%s'?",
        "Você quer realmente apagar a imagem selecionada '%s'?"},
    {6, "Rename topic",
        "Изменение названия раздела",
        "Renomeia tópico"},
    {7, "Rename image",
        "Изменение названия картинки",
        "Renomeia imagem"},
    {8, "Topics (%d):",
        "Разделы (%d):",
        "Tópicos (%d):"},
    {9, "Images (%d):",
        "Картинки (%d):",
        "Imagens (%d):"},
    {16, "About Glyra",
        "О программе",
        "Sobre Glyra"},
    {17, "View",
        "Просмотр",
        "Visualizar"},
    {18, "Paste image",
        "Вставка картинки из буфера",
        "Colar imagem"},
    {19, "Error loading image file: '%s'.",
        "Ошибка загрузки файла картинки: '%s'",
        "Erro carregando arquivo de imagem: '%s'."},
    {20, "Error loading image file: '%s'.\n\nContinue loading images?",
        "Ошибка загрузки файла картинки: '%s'.\n\nПродолжить загрузку картинок?",
        "Erro carregando arquivo de imagem: '%s'.\n\nContinua carregando imagens?"},
    {21, "A picture catalogue for programmers",
        "Каталог картинок для программистов",
        "Um catálogo de imagens para programadores"},
    {22, "Cancel",
        "Отмена",
        "Cancela"},
    {23, "Add %d image(s) to '%s'?",
        "Добавить %d картинку(и,ок) в раздел '%s'?",
        "Inclui %d imagem(s) em '%s'?"},
    {24, "About Glyra",
        "О программе",
        "Sobre Glyra"},
    {25, "Save changes",
        "Сохранить изменения",
        "Salva alterações"},
    {26, "Import data",
        "Добавить разделы из другой папки с данными",
        "Importa dados"},
    {27, "Select folder containing Glyra data files for import.",
        "Выберите папку содержащую другие файлы данных Glyra для добавления их разделов к текущим.",
        "Selecione uma pasta contendo arquivos de dados Glyra para importar."},
    {28, "Add new topics",
        "Добавление новых разделов",
        "Incluir novos tópicos"},
    {29, "Folder '%s' doesn't contain Glyra data files!",
        "Папка '%s' не содержит файлов данных Glyra!",
        "Pasta '%s' não contém arquivos de dados Glyra!"},
    {30, "&Select all",
        "&Выбрать все",
        "&Seleciona tudo"},
    {32, "Topics:",
        "Разделы:",
        "Tópicos:"},
    {33, "Images:",
        "Картинки:",
        "Imagens:"},
    {34, "Do you really want to delete the %d selected topics?",
        "Удалить выделенные разделы (%d) и все содержащиеся в них картинки?",
        "Você quer realmente apagar os %d tópicos selecionados?"},
    {35, "Do you really want to delete the %d selected images?",
        "Удалить выделенные картинки (%d)?",
        "Você quer realmente apagar as %d imagens selecionadas?"},
    {36, "Importing...",
        "Добавление разделов...",
        "Importando..."},
    {37, "Updating...",
        "Сохранение изменений...",
        "Atualizando..."},
    {38, "Do you really want to move the selected image '%s' to '%s'?",
        "Переместить картинку '%s' в раздел '%s'?",
        "Você quer realmente mover a imagem selecionada '%s' para '%s'?"},
    {39, "Do you really want to move the %d selected images to '%s'?",
        "Переместить %d картинки(ок) в раздел '%s'?",
        "Você quer realmente mover as %d imagens selecionadas para '%s'?"},
    {47, "Fit preview image on/off",
        "Подбор размера для левой картинки",
        "Preenche imagem na visualização liga/desliga"},
    {50, "Large icons",
        "Крупные картинки",
        "Ícones grandes"},
    {51, "Small icons",
        "Мелкие картинки",
        "Ícones pequenos"},
    {52, "List",
        "Список",
        "Lista"},
    {53, "Add",
        "Добавить",
        "Incluir"},
    {54, "Delete",
        "Удалить",
        "Excluir"},
    {55, "Rename",
        "Переименовать",
        "Renomear"},
    {56, "Copy image",
        "Копировать в буфер",
        "Copiar imagem"},
    {57, "Paste image",
        "Вставить из буфера",
        "Colar imagem"},
    {58, "Save image as",
        "Сохранить как",
        "Salvar imagem como"},
    {59, "Move item up",
        "Сдвинуть вверх",
        "Mover item acima"},
    {60, "Move item down",
        "Сдвинуть вниз",
        "Mover item abaixo"},
    {63, "Select folder for saving group images.",
        "Выберите папку для сохранения группы картинок.",
        "Selecionar pasta para salvar grupo de imagens."},
    {65, "Version %s",
        "Версия %s",
        "Versão %s"},
};
// Rows: captions warning, error, information, confirmation; buttons Yes, No, OK,
// Cancel, Abort, Retry, Ignore, All, No to all, Yes to all, Help. Columns: English,
// Russian, Portuguese, Turkish, German, Dutch, French, Greek, Spanish.
constexpr const char *kBoxTable[][9] = {
    {"Warning", "Предупреждение", "Aviso", "Uyarı", "Warnung", "Waarschuwing", "Avertissement", "Προσοχή!", "Precaución"}, // caption: warning
    {"Error", "Ошибка", "Erro", "Hata", "Fehler", "Fout", "Erreur", "Λάθος", "Error"}, // caption: error
    {"Information", "Информация", "Informação", "Bilgi", "Information", "Informatie", "Information", "Πληροφορία", "Información"}, // caption: information
    {"Confirm", "Подтверждение", "Confirmação", "Doğrulama", "Bestätigung", "Bevestiging", "Confirmation", "Επιβεβαίωση", "Confirmación"}, // caption: confirmation
    {"Yes", "Да", "Sim", "Evet", "Ja", "Ja", "Oui", "Ναι", "Si"}, // button Yes
    {"No", "Нет", "Não", "Hayır", "Nein", "Nee", "Non", "Όχι", "No"}, // button No
    {"OK", "OK", "OK", "TAMAM", "OK", "OK", "OK", "Εντάξει", "OK"}, // button OK
    {"Cancel", "Отмена", "Cancela", "Vazgeç", "Abbrechen", "Annuleren", "Annuler", "Άκυρο", "Cancelar"}, // button Cancel
    {"Abort", "Стоп", "Aborta", "Durdur", "Abbrechen", "Afbreken", "Abandonner", "Ακύρωση", "Abortar"}, // button Abort
    {"Retry", "Повтор", "Tenta Novamente", "Tekrar", "Wiederholen", "Herhalen", "Réessayer", "Προσπάθεια", "Reintentar"}, // button Retry
    {"Ignore", "Пропустить", "Ignora", "İptal", "Ignorieren", "Negeren", "Ignorer", "Αγνόηση", "Ignorar"}, // button Ignore
    {"All", "Все", "Tudo", "Hepsi", "Alle", "Alles", "Tout", "Όλα", "Todo"}, // button All
    {"No to all", "Нет для всех", "Não para Tudo", "Hepsine hayır", "Nein zu allen", "Nee op alles", "Non pour tous", "Όχι σε όλα", "No a todo"}, // button No to all
    {"Yes to all", "Да для всех", "Sim para Tudo", "Hepsine evet", "Ja zu allen", "Ja op alles", "Oui pour tous", "Ναι σε όλα", "Si a todo"}, // button Yes to all
    {"Help", "Справка", "Ajuda", "Yardım", "Hilfe", "?", "Aide", "Βοήθεια", "Ayuda"}, // button Help
};

// Same order as the button rows of kBoxTable, which start at row 4; kButtonNames follows the same
// order and supplies the buttons' object names.
constexpr MsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore,
                                      mbAll, mbNoToAll, mbYesToAll, mbHelp};
constexpr const char *kButtonNames[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore",
                                        "All", "NoToAll", "YesToAll", "Help"};

// Maps a button to its kBoxTable row by its position in kButtonOrder, e.g. mbCancel is at position
// 3 and gives row 7; a value that is not one of the eleven buttons gives -1.
int buttonRow(MsgDlgBtn button)
{
    for (int i = 0; i < 11; ++i)
        if (kButtonOrder[i] == button)
            return 4 + i;
    return -1;
}

const NumberedText *findText(int k)
{
    for (const NumberedText &t : kTexts)
        if (t.number == k)
            return &t;
    return nullptr;
}

} // namespace

// Only the low byte counts. 1 and 2 select the Russian and Portuguese columns and every other
// value falls back to English, e.g. 0x0102 gives 2.
int TextLanguage(int lang)
{
    const int low = lang & 0xFF;
    return low == 1 || low == 2 ? low : 0;
}

// Values 0 to 8 index the nine columns of kBoxTable; anything higher falls back to column 0.
// Masking with 0xFF keeps the result from being negative.
int BoxLanguage(int lang)
{
    const int low = lang & 0xFF;
    return low <= 8 ? low : 0;
}

QString LoadText(int lang, int k)
{
    const NumberedText *t = findText(k);
    if (!t)
        return QString();
    switch (TextLanguage(lang)) {
    case 1: return QString::fromUtf8(t->russian);
    case 2: return QString::fromUtf8(t->portuguese);
    default: return QString::fromUtf8(t->english);
    }
}

// Values replace %s and %d in order, whichever letter appears, e.g. "Add %d image(s) to '%s'?"
// with {"3", "Cats"} gives "Add 3 image(s) to 'Cats'?". A placeholder with no value left is copied
// literally, and extra values are ignored.
QString FormatText(const QString &text, std::initializer_list<QString> values)
{
    // One pass, so a value holding "%s" is never expanded again.
    QString out;
    auto next = values.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size()
            && (text[i + 1] == QLatin1Char('s') || text[i + 1] == QLatin1Char('d')) && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

QString BoxCaption(int boxLanguage, MsgDlgType type)
{
    // The argument goes through BoxLanguage again, so a raw language setting works here too.
    const int col = BoxLanguage(boxLanguage);
    switch (type) {
    case MsgDlgType::Warning: return QString::fromUtf8(kBoxTable[0][col]);
    case MsgDlgType::Error: return QString::fromUtf8(kBoxTable[1][col]);
    case MsgDlgType::Information: return QString::fromUtf8(kBoxTable[2][col]);
    case MsgDlgType::Confirmation: return QString::fromUtf8(kBoxTable[3][col]);
    case MsgDlgType::Custom: break;
    }
    // A custom box has no table caption and uses the application's display name.
    return QApplication::applicationDisplayName();
}

QString BoxButtonCaption(int boxLanguage, MsgDlgBtn button)
{
    const int row = buttonRow(button);
    // A button with no table row gets an empty caption.
    return row < 0 ? QString() : QString::fromUtf8(kBoxTable[row][BoxLanguage(boxLanguage)]);
}

QString NameToText(const std::string &name)
{
    // Stateless decoding treats the name as one complete buffer. If it is not valid UTF-8, each
    // byte is instead mapped on its own as code page 1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(name.data(), qsizetype(name.size())));
    if (!utf8.hasError())
        return text;
    text.clear();
    for (unsigned char c : name)
        text += QChar(char16_t(toolbox::cp1252ToUnicode(c)));
    return text;
}

std::string TextToName(const QString &text)
{
    // Names are always written as UTF-8, so a name read through the code page 1252 fallback is
    // saved as UTF-8 from then on.
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

MessageRequest MessageBoxRequest(const QString &text, MsgDlgType type, MsgDlgButtons buttons, int boxLanguage,
                                 int helpContext)
{
    MessageRequest r;
    r.text = text;
    r.type = type;
    r.buttons = buttons;
    r.helpContext = helpContext;
    r.caption = BoxCaption(boxLanguage, type);
    // Captions are filled only for the buttons present in the set.
    for (MsgDlgBtn b : kButtonOrder)
        if (buttons & b)
            r.buttonCaptions.insert(b, BoxButtonCaption(boxLanguage, b));
    // Default priority is OK, then Yes, then Retry; escape priority is Cancel, then No, then OK.
    // For Yes|No the default is Yes and Escape answers No.
    r.defaultButton = (buttons & mbOK) ? mbOK : (buttons & mbYes) ? mbYes : (buttons & mbRetry) ? mbRetry : mbNone;
    r.escapeButton = (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : (buttons & mbOK) ? mbOK : mbNone;
    return r;
}

ModalResult ShowMessageBox(Dialogs &dialogs, QWidget *parent, const QString &text, MsgDlgType type,
                           MsgDlgButtons buttons, int boxLanguage, int helpContext)
{
    return dialogs.messageBox(parent, MessageBoxRequest(text, type, buttons, boxLanguage, helpContext));
}

bool InputName(Dialogs &dialogs, QWidget *parent, const QString &caption, const QString &prompt, QString &value,
               int boxLanguage)
{
    InputRequest r;
    r.caption = caption;
    r.prompt = prompt;
    r.value = value;
    r.cancelCaption = BoxButtonCaption(boxLanguage, mbCancel);
    // The input box limits names to 255 characters.
    r.maxLength = 255;
    if (!dialogs.inputBox(parent, r))
        return false;
    // The caller's value changes only when the box was accepted.
    value = r.value;
    return true;
}

bool InputNameDefault(Dialogs &dialogs, QWidget *parent, const QString &caption, const QString &prompt,
                      const QString &initial, QString &value, int boxLanguage)
{
    // value is overwritten with initial even when the box is then cancelled.
    value = initial;
    return InputName(dialogs, parent, caption, prompt, value, boxLanguage);
}

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    // Average width of the 52 letters, truncated to whole pixels.
    charWidth = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    charHeight = fm.height();
}

static int mulDiv(int a, int b, int c)
{
    const long long p = (long long)a * b;
    // Multiplies in 64 bits, then divides rounding halves away from zero: 8 × 7 / 4 gives (56 + 2)
    // / 4 = 14.
    return int((p + (p >= 0 ? c / 2 : -c / 2)) / c);
}

// Horizontal units are quarters of the average character width; with 7-pixel characters x(50) =
// (350 + 2) / 4 = 88.
int DialogUnits::x(int units) const { return mulDiv(units, charWidth, 4); }
// Vertical units are eighths of the font height; with a 16-pixel height y(14) = (224 + 4) / 8 =
// 28.
int DialogUnits::y(int units) const { return mulDiv(units, charHeight, 8); }

static void centreOnScreen(QWidget *w, QWidget *parent)
{
    // Uses the parent's screen, or the primary screen when there is no parent; without a screen
    // the window is not moved.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

TMessageForm::TMessageForm(const MessageRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MessageForm"));
    // An empty caption falls back to the English caption for the box type.
    setWindowTitle(request.caption.isEmpty() ? BoxCaption(0, request.type) : request.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QApplication::font("QMessageBox"));
    const DialogUnits du(font());
    const int hMargin = du.x(8), vMargin = du.y(8), hSpacing = du.x(10), vSpacing = du.y(10);
    const int buttonWidth = du.x(50), buttonHeight = du.y(14), buttonSpacing = du.x(4);

    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Text wraps at half the screen width, or at 512 pixels when no screen is found.
    const int wrapWidth = (screen ? screen->geometry().width() : 1024) / 2;
    const QRect textRect = QFontMetrics(font()).boundingRect(QRect(0, 0, wrapWidth, 0),
                                                            Qt::AlignLeft | Qt::TextWordWrap, request.text);
    // The text rectangle sets the size; the icon, 32 pixels plus spacing, is added only for the
    // four standard types.
    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (request.type) {
    case MsgDlgType::Warning: icon = QStyle::SP_MessageBoxWarning; break;
    case MsgDlgType::Error: icon = QStyle::SP_MessageBoxCritical; break;
    case MsgDlgType::Information: icon = QStyle::SP_MessageBoxInformation; break;
    case MsgDlgType::Confirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    case MsgDlgType::Custom: break;
    }
    if (icon != QStyle::SP_CustomBase) {
        iconTextWidth += 32 + hSpacing;
        iconTextHeight = qMax(iconTextHeight, 32);
    }
    const QList<MsgDlgBtn> buttons = buttonsInOrder(request.buttons);
    const int count = int(buttons.size());
    const int groupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;
    // The window is as wide as the wider of the text block and the button row, and as tall as the
    // text block plus one button row, with margins and spacing.
    const int clientWidth = qMax(iconTextWidth, groupWidth) + 2 * hMargin;
    const int clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;
    setFixedSize(clientWidth, clientHeight);

    if (icon != QStyle::SP_CustomBase) {
        Icon = new QLabel(this);
        Icon->setObjectName(QStringLiteral("Image"));
        Icon->setGeometry(hMargin, vMargin, 32, 32);
        Icon->setPixmap(style()->standardIcon(icon).pixmap(32, 32));
    }
    Message = new QLabel(request.text, this);
    Message->setObjectName(QStringLiteral("Message"));
    Message->setWordWrap(true);
    Message->setTextFormat(Qt::PlainText);
    Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text starts after the icon column when there is one, otherwise at the left margin.
    Message->setGeometry(iconTextWidth - textRect.width() + hMargin, vMargin, textRect.width(), textRect.height());

    m_escape = request.escapeButton != mbNone ? request.escapeButton : mbNone;
    // The button row is centred horizontally under the text.
    int x = (clientWidth - groupWidth) / 2;
    const int y = iconTextHeight + vMargin + vSpacing;
    QWidget *previous = nullptr;
    for (MsgDlgBtn b : buttons) {
        auto *button = new QPushButton(request.buttonCaptions.value(b, BoxButtonCaption(0, b)), this);
        // buttonRow(b) - 4 turns the table row back into an index of kButtonNames.
        button->setObjectName(QString::fromLatin1(kButtonNames[buttonRow(b) - 4]));
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        // Only the request's default button is default, so Enter never selects whichever button
        // happens to have focus.
        button->setAutoDefault(false);
        if (b == request.defaultButton) {
            button->setDefault(true);
            button->setFocus();
        }
        // A Help button is shown, but pressing it does not end the dialog.
        if (b != mbHelp)
            connect(button, &QPushButton::clicked, this, [this, b] { press(b); });
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        x += buttonWidth + buttonSpacing;
    }
    centreOnScreen(this, parent);
}

void TMessageForm::press(MsgDlgBtn button)
{
    // m_pressing marks the result as chosen by a button, so a close event that comes afterwards
    // keeps it.
    m_result = resultOf(button);
    m_pressing = true;
    done(m_result);
}

void TMessageForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape is always consumed here; without an escape button it does nothing, instead of
        // letting QDialog reject the box.
        if (m_escape != mbNone)
            press(m_escape);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageForm::closeEvent(QCloseEvent *event)
{
    // The close box answers Cancel whatever the buttons are.
    if (!m_pressing)
        m_result = mrCancel;
    QDialog::closeEvent(event);
}

TInputForm::TInputForm(const InputRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(request.caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    // The box is a fixed 180 by 63 dialog units, with every control placed in the same units.
    setFixedSize(du.x(180), du.y(63));
    Prompt = new QLabel(request.prompt, this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->move(du.x(8), du.y(8));
    Prompt->adjustSize();
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setGeometry(du.x(8), du.y(19), du.x(164), Edit->sizeHint().height());
    if (request.maxLength > 0)
        Edit->setMaxLength(request.maxLength);
    Edit->setText(request.value);
    // The initial text is selected, so typing replaces it.
    Edit->selectAll();
    OKBtn = new QPushButton(request.okCaption, this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(du.x(38), du.y(41), du.x(50), du.y(14));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(request.cancelCaption, this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(du.x(92), du.y(41), du.x(50), du.y(14));
    // Only OK is default, so Enter accepts even while the edit has focus.
    CancelBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(Edit, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    Edit->setFocus();
    centreOnScreen(this, parent);
}

ModalResult TGlyraDialogs::messageBox(QWidget *parent, const MessageRequest &request)
{
    // The form lives on the stack for one modal run; its result is read after exec returns.
    TMessageForm form(request, parent);
    form.exec();
    return form.Result();
}

bool TGlyraDialogs::inputBox(QWidget *parent, InputRequest &request)
{
    TInputForm form(request, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // The typed text is copied back only on acceptance; a cancel leaves request.value as it was.
    request.value = form.Edit->text();
    return true;
}

} // namespace glyra
