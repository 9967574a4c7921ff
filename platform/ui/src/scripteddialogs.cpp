#include "toolbox/ui/scripteddialogs.h"

namespace toolbox::ui {

namespace {

const char *kindName(ScriptedDialogs::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::Kind::Message: return "message box";
    case ScriptedDialogs::Kind::Input: return "input box";
    case ScriptedDialogs::Kind::Open: return "open dialog";
    case ScriptedDialogs::Kind::Save: return "save dialog";
    case ScriptedDialogs::Kind::Print: return "print dialog";
    case ScriptedDialogs::Kind::Font: return "font dialog";
    case ScriptedDialogs::Kind::Color: return "colour dialog";
    case ScriptedDialogs::Kind::Folder: return "folder dialog";
    case ScriptedDialogs::Kind::Calculator: return "calculator";
    }
    // Reached only for values outside the enumerators.
    return "?";
}

} // namespace

ScriptedDialogs::Answer &ScriptedDialogs::add(Kind kind)
{
    m_answers.push_back(Answer());
    m_answers.back().kind = kind;
    return m_answers.back();
}

ScriptedDialogs::Asked &ScriptedDialogs::record(Kind kind)
{
    m_asked.push_back(Asked());
    m_asked.back().kind = kind;
    return m_asked.back();
}

void ScriptedDialogs::answerMessage(ModalResult result)
{
    Answer &a = add(Kind::Message);
    a.result = result;
}

void ScriptedDialogs::answerInput(std::optional<QString> value)
{
    Answer &a = add(Kind::Input);
    // A nullopt value scripts a cancelled dialog.
    a.accept = value.has_value();
    a.text = value.value_or(QString());
}

void ScriptedDialogs::answerOpen(std::optional<QStringList> files, int filterIndex)
{
    Answer &a = add(Kind::Open);
    a.accept = files.has_value();
    a.files = files.value_or(QStringList());
    a.filterIndex = filterIndex;
}

void ScriptedDialogs::answerSave(std::optional<QString> file, int filterIndex)
{
    Answer &a = add(Kind::Save);
    a.accept = file.has_value();
    // A cancelled save leaves files empty.
    if (file)
        a.files = QStringList{*file};
    a.filterIndex = filterIndex;
}

void ScriptedDialogs::answerPrint(std::function<bool(PrintRequest &)> configure)
{
    Answer &a = add(Kind::Print);
    // Print is always accepted. The callback decides the result and may edit the request, and with
    // no callback the dialog returns false.
    a.accept = true;
    a.configure = std::move(configure);
}

void ScriptedDialogs::answerFont(std::optional<QFont> font)
{
    Answer &a = add(Kind::Font);
    a.accept = font.has_value();
    a.font = font.value_or(QFont());
}

void ScriptedDialogs::answerColor(std::optional<QColor> color)
{
    Answer &a = add(Kind::Color);
    a.accept = color.has_value();
    a.color = color.value_or(QColor());
}

void ScriptedDialogs::answerFolder(std::optional<QString> folder)
{
    Answer &a = add(Kind::Folder);
    a.accept = folder.has_value();
    a.text = folder.value_or(QString());
}

void ScriptedDialogs::answerCalculator(std::optional<double> value)
{
    Answer &a = add(Kind::Calculator);
    a.accept = value.has_value();
    a.number = value.value_or(0);
}

void ScriptedDialogs::clear()
{
    m_answers.clear();
    m_asked.clear();
    m_unexpected.clear();
}

std::optional<ScriptedDialogs::Answer> ScriptedDialogs::take(Kind kind, const QString &what)
{
    // A mismatched answer is not consumed, so one unexpected dialog does not shift the later
    // answers. The note reads, for example, "input box: Name (next scripted answer is for a
    // message box)".
    if (m_answers.empty() || m_answers.front().kind != kind) {
        QString note = QString::fromLatin1(kindName(kind)) + QStringLiteral(": ") + what;
        if (!m_answers.empty())
            note += QStringLiteral(" (next scripted answer is for a ") +
                    QString::fromLatin1(kindName(m_answers.front().kind)) + QLatin1Char(')');
        m_unexpected.push_back(note);
        return std::nullopt;
    }
    Answer a = std::move(m_answers.front());
    m_answers.pop_front();
    return a;
}

ModalResult ScriptedDialogs::messageBox(QWidget *, const MessageRequest &request)
{
    // The call is recorded before take, so m_asked lists every dialog, including unanswered ones.
    Asked &asked = record(Kind::Message);
    asked.message = request;
    const auto a = take(Kind::Message, request.text);
    // With no matching answer, the result comes from escapeResult for the request.
    return a ? a->result : escapeResult(request);
}

bool ScriptedDialogs::inputQuery(QWidget *, const QString &caption, const QString &prompt, QString &value)
{
    Asked &asked = record(Kind::Input);
    asked.caption = caption;
    asked.prompt = prompt;
    asked.text = value;
    const auto a = take(Kind::Input, prompt);
    if (!a || !a->accept)
        return false;
    value = a->text;
    return true;
}

bool ScriptedDialogs::fileDialog(Kind kind, FileDialogRequest &request)
{
    Asked &asked = record(kind);
    asked.file = request;
    const auto a = take(kind, request.title);
    // An accepted answer with no files still counts as cancelled.
    if (!a || !a->accept || a->files.isEmpty())
        return false;
    request.files = a->files;
    // fileName is the first scripted file, and files holds all of them.
    request.fileName = a->files.first();
    request.filterIndex = a->filterIndex;
    return true;
}

bool ScriptedDialogs::openFile(QWidget *, FileDialogRequest &request)
{
    return fileDialog(Kind::Open, request);
}

bool ScriptedDialogs::saveFile(QWidget *, FileDialogRequest &request)
{
    return fileDialog(Kind::Save, request);
}

bool ScriptedDialogs::print(QWidget *, PrintRequest &request)
{
    Asked &asked = record(Kind::Print);
    asked.copies = request.copies;
    // The note text is always "print", because the request supplies no title here.
    const auto a = take(Kind::Print, QStringLiteral("print"));
    if (!a || !a->configure)
        return false;
    return a->configure(request);
}

bool ScriptedDialogs::selectFont(QWidget *, QFont &font)
{
    Asked &asked = record(Kind::Font);
    asked.font = font;
    // The font family and the colour name only label a possible m_unexpected note.
    const auto a = take(Kind::Font, font.family());
    if (!a || !a->accept)
        return false;
    font = a->font;
    return true;
}

bool ScriptedDialogs::selectColor(QWidget *, QColor &color)
{
    Asked &asked = record(Kind::Color);
    asked.color = color;
    const auto a = take(Kind::Color, color.name());
    if (!a || !a->accept)
        return false;
    color = a->color;
    return true;
}

bool ScriptedDialogs::browseFolder(QWidget *, const QString &caption, QString &folder)
{
    Asked &asked = record(Kind::Folder);
    asked.caption = caption;
    asked.text = folder;
    const auto a = take(Kind::Folder, caption);
    if (!a || !a->accept)
        return false;
    folder = a->text;
    return true;
}

bool ScriptedDialogs::calculate(QWidget *, CalculatorRequest &request)
{
    Asked &asked = record(Kind::Calculator);
    asked.number = request.value;
    const auto a = take(Kind::Calculator, request.title);
    if (!a || !a->accept)
        return false;
    request.value = a->number;
    return true;
}

} // namespace toolbox::ui
