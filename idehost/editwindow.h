#pragma once
// The code editor: one top-level window of class "TEditWindow" (the class
// name experts look for), one tab per open file, each a memo with the Pascal
// highlighter and a line-number gutter.
#include "editbuffer.h"

#include "toolbox/exception.h"
#include "toolbox/ui/dialogs.h"

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QTabWidget;

namespace toolbox {
class TOOPHighlighter;
class TPlusGutter;
class TPlusMemo;
namespace ui {
class FindDialog;
}
} // namespace toolbox

namespace idehost {

// "Cannot open file %s" / "Cannot create file %s".
class EFOpenError : public toolbox::Exception {
public:
    using Exception::Exception;
};
class EFCreateError : public toolbox::Exception {
public:
    using Exception::Exception;
};

// One open file.
class TEditPage : public QWidget {
    Q_OBJECT
public:
    TEditPage(const QString &fileName, toolbox::TOOPHighlighter *highlighter, QWidget *parent = nullptr);
    ~TEditPage() override;

    QString FileName() const { return Name; }
    toolbox::TPlusMemo *Memo() const { return pmmoEdit; }
    const std::shared_ptr<TEditBuffer> &Buffer() const { return EditBuffer; }
    bool Modified() const;

    // Throw EFOpenError / EFCreateError; the file keeps the line ends it had.
    void Load();
    void SaveAs(const QString &fileName);

    // Caret (index 0) or top line (index 1), 1-based as the tool services use them.
    void SetPos(int index, toolbox::ide::TEditPos pos);
    // The document as the IDE's buffer holds it: lines joined by CR LF.
    std::string DocumentText() const;

Q_SIGNALS:
    void stateChanged();

private:
    class TextWatch;
    void AttachBuffer();
    void UpdatePositions();

    QString Name;
    toolbox::TPlusGutter *pgutEdit;
    toolbox::TPlusMemo *pmmoEdit;
    std::shared_ptr<TEditBuffer> EditBuffer;
    std::unique_ptr<TextWatch> Watch;
};

} // namespace idehost

class TEditWindow : public QWidget {
    Q_OBJECT
public:
    TEditWindow(idehost::THostFiles &files, toolbox::ui::Dialogs &dialogs, QWidget *owner);
    ~TEditWindow() override;

    // Opens the file in a tab, or brings its tab to the front; shows and
    // raises the window. Reports a failure in a message box and gives nullptr.
    idehost::TEditPage *OpenFile(const QString &fileName);
    idehost::TEditPage *CurrentPage() const;
    idehost::TEditPage *PageOf(const QString &fileName) const;
    QList<idehost::TEditPage *> Pages() const;
    void ShowPage(idehost::TEditPage *page);

    // False when the user cancelled or a save failed.
    bool Save(idehost::TEditPage *page);
    bool SaveAs(idehost::TEditPage *page);
    bool ClosePage(idehost::TEditPage *page);
    bool CloseAll();

    void Find();
    void SearchAgain();
    void IncrementalSearch();

    QTabWidget *Tabs() const { return tabsEdit; }
    QLineEdit *IncrementalEdit() const { return edtIncremental; }

Q_SIGNALS:
    void lastPageClosed();

protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void UpdateState();
    bool FindNext(const std::string &text, bool forward, bool matchCase, bool wholeWord);
    void NotFound(const QString &text);

    idehost::THostFiles &Files;
    toolbox::ui::Dialogs &DialogsRef;
    std::unique_ptr<toolbox::TOOPHighlighter> Highlighter;
    QTabWidget *tabsEdit;
    QLabel *lblPosition;
    QLabel *lblModified;
    QLineEdit *edtIncremental;
    toolbox::ui::FindDialog *dlgFind = nullptr;
    int64_t IncrementalStart = 0;
};
