#pragma once
// TPlusMemoPrinter: prints a memo's text with its font, tab stops, word wrap
// and highlighting, with a header and a footer, one print job per Print.
// Lengths are in inches. The layout is built at the printer's resolution and
// holds its own copy of the text, so edits during a job do not change it.
#include "toolbox/exception.h"

#include <QFont>
#include <QObject>
#include <QString>

#include <memory>

class QPrinter;

namespace toolbox {

class TPlusMemo;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A failure of the printing system during a job.
class EPrinter : public Exception {
public:
    using Exception::Exception;
};

class TPlusMemoPrinter : public QObject {
    Q_OBJECT
public:
    explicit TPlusMemoPrinter(QObject *parent = nullptr);
    ~TPlusMemoPrinter() override;

    TPlusMemo *MemoToPrint = nullptr;
    QPrinter *Printer = nullptr; // where the jobs go

    double MarginLeft = 1.0;
    double MarginRight = 1.0;
    double MarginTop = 1.0;
    double MarginBottom = 1.0;
    // 0: the font's own line spacing; negative: a multiple of the height of
    // "A" in the memo's font on the printer; positive: a distance in inches.
    double LineSpacing = 0;
    // The first "{p}" in each is replaced by the 1-based page number; an
    // empty text prints nothing.
    QString Header;
    QString Footer;
    double HeaderYPos = 0.5; // top of the header below the paper's top edge
    double FooterYPos = 0.5; // top of the footer above the paper's bottom edge
    TAlignment HeaderAlign = taCenter;
    TAlignment FooterAlign = taLeftJustify;
    bool PlainText = false; // true: no highlighting colours or styles
    QFont HeaderFooterFont;  // default "COURIER NEW", 10 points

    enum class Layout {
        Rebuild, // from the memo's current text and settings (raises OnFormatPrint)
        Reuse,   // the layout of the previous Print, when there is one
    };
    // Prints every page as one job. The abort request is cleared first; an
    // abort stops the job before its next page and the pages already printed
    // are output. Raises OnProgress(-1, n) when the job has ended, also when
    // it fails (the error is thrown afterwards).
    void Print(Layout layout = Layout::Rebuild);
    // Asks the running job to stop before its next page.
    void Abort() { m_abort = true; }
    bool Aborted() const { return m_abort; }
    bool Printing() const { return m_printing; }

    // Of the current layout (0 before the first one).
    int PageCount() const;
    int LinesPerPage() const;
    int LineCount() const;
    // Replaces the first "{p}" by the page number.
    static QString expandPageNumber(const QString &text, int page);

Q_SIGNALS:
    // Before the text is laid out.
    void OnFormatPrint();
    // Before each page (0-based index), and -1 when the job has ended.
    void OnProgress(int pageIndex, int pageCount);

private:
    struct PrintLayout;
    void buildLayout();
    void printJob();

    std::unique_ptr<PrintLayout> m_layout;
    bool m_abort = false;
    bool m_printing = false;
};

} // namespace toolbox
