#pragma once
// A Dialogs double for tests: every request is recorded, and answered from a
// script given in advance. A request without a scripted answer (or of another
// kind than the next answer) is recorded in unexpected() and cancelled, so a
// test can assert that nothing unforeseen was asked.
#include "toolbox/ui/dialogs.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace toolbox::ui {

class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, Input, Open, Save, Print, Font, Color, Folder, Calculator };

    struct Asked {
        Kind kind = Kind::Message;
        MessageRequest message;        // Message
        QString caption, prompt, text; // Input (text: the value offered), Folder (text: the folder)
        FileDialogRequest file;        // Open, Save (as asked)
        QFont font;
        QColor color;
        double number = 0;             // Calculator: value shown at opening
        int copies = 0;                // Print: copies asked
    };

    // Scripted answers, consumed in order.
    void answerMessage(ModalResult result);
    void answerInput(std::optional<QString> value);                 // nullopt: Cancel
    void answerOpen(std::optional<QStringList> files, int filterIndex = 1);
    void answerSave(std::optional<QString> file, int filterIndex = 1);
    // The callback sets the printer up (say, PDF output) and may change copies.
    void answerPrint(std::function<bool(PrintRequest &)> configure);
    void answerFont(std::optional<QFont> font);
    void answerColor(std::optional<QColor> color);
    void answerFolder(std::optional<QString> folder);
    void answerCalculator(std::optional<double> value);

    const std::vector<Asked> &asked() const { return m_asked; }
    const Asked &last() const { return m_asked.back(); }
    const std::vector<QString> &unexpected() const { return m_unexpected; }
    bool allAnswered() const { return m_answers.empty(); }
    void clear();

    ModalResult messageBox(QWidget *parent, const MessageRequest &request) override;
    bool inputQuery(QWidget *parent, const QString &caption, const QString &prompt, QString &value) override;
    bool openFile(QWidget *parent, FileDialogRequest &request) override;
    bool saveFile(QWidget *parent, FileDialogRequest &request) override;
    bool print(QWidget *parent, PrintRequest &request) override;
    bool selectFont(QWidget *parent, QFont &font) override;
    bool selectColor(QWidget *parent, QColor &color) override;
    bool browseFolder(QWidget *parent, const QString &caption, QString &folder) override;
    bool calculate(QWidget *parent, CalculatorRequest &request) override;

private:
    struct Answer {
        Kind kind = Kind::Message;
        bool accept = false;
        ModalResult result = mrNone;
        QString text;
        QStringList files;
        int filterIndex = 1;
        QFont font;
        QColor color;
        double number = 0;
        std::function<bool(PrintRequest &)> configure;
    };
    Answer &add(Kind kind);
    Asked &record(Kind kind);
    bool fileDialog(Kind kind, FileDialogRequest &request);
    // The next answer when it is of this kind; otherwise records the surprise.
    std::optional<Answer> take(Kind kind, const QString &what);

    std::deque<Answer> m_answers;
    std::vector<Asked> m_asked;
    std::vector<QString> m_unexpected;
};

} // namespace toolbox::ui
