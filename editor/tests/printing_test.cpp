// Printing from the editor to PDF through the print dialog's seam.
#include "fixture.h"
#include "pdf.h"

#include "toolbox/memo/plusmemoprinter.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <QTimer>

namespace tessaro::test {

using toolbox::TPlusMemoPrinter;

namespace {

// Fixture for printing tests. It scripts the print dialog's answer and fills the editor with
// numbered lines. It also records status messages, the state of Cancel Print and a copy of the PDF
// after each job.
class PrintTest : public EditorTest {
protected:
    // Every job written here overwrites the last one, which is why record() copies it.
    QString pdf() const { return path("out.pdf"); }
    // The print dialog: PDF output on Letter paper, `copies` copies.
    void answerPrint(int copies = 1, QString output = QString())
    {
        // An empty output means the fixture's out.pdf, so tests pass a path only to send the job
        // elsewhere.
        if (output.isEmpty())
            output = pdf();
        // The scripted answer turns the printer into a Letter-size PDF writer and sets the copy
        // count. Returning true accepts the dialog; a false return, as in
        // CancelledDialogPrintsNothing, declines it.
        dialogs.answerPrint([copies, output](PrintRequest &r) {
            r.printer->setOutputFormat(QPrinter::PdfFormat);
            r.printer->setOutputFileName(output);
            r.printer->setPageSize(QPageSize(QPageSize::Letter));
            r.copies = copies;
            return true;
        });
    }
    // Lines "l1".."ln".
    void setLines(int n)
    {
        std::string s;
        for (int i = 1; i <= n; ++i) {
            s += 'l';
            s += std::to_string(i);
            // No CRLF follows the last line, so n lines give exactly n lines and no trailing empty
            // one.
            if (i < n)
                s += "\r\n";
        }
        setText(s);
    }
    // Prints a one-line document so that the printer lays out a page, then asks how many lines
    // fit. It uses up one scripted print dialog and writes out.pdf, so tests call record() only
    // after it.
    int linesPerPage()
    {
        setLines(1);
        answerPrint();
        w->actFilePrint->trigger();
        return w->pmmopEditor->LinesPerPage();
    }
    // Everything the status bar showed, and a copy of the PDF after every job.
    void record()
    {
        // Every status bar change is kept, including the empty message that clears it.
        QObject::connect(w->sbrEditor, &QStatusBar::messageChanged, w.get(),
                         [this](const QString &m) { messages << m; });
        // Progress passes the zero-based page being printed, or -1 when a job ends. Cancel Print's
        // state is sampled at every event, and at each end the PDF is saved as job1.pdf, job2.pdf
        // and so on.
        QObject::connect(w->pmmopEditor, &TPlusMemoPrinter::OnProgress, w.get(), [this](int page, int) {
            cancelEnabled.push_back(w->actCancelPrint->isEnabled());
            if (page == -1) {
                const QString copy = path("job%1.pdf").arg(jobs.size() + 1);
                QFile::copy(pdf(), copy);
                jobs << copy;
            }
        });
    }
    QStringList messages;
    QStringList jobs;
    std::vector<bool> cancelEnabled;
};

} // namespace

// n+3 numbered lines plus "end." make n+4 lines, so line n is the last on page 1 and the rest
// spill onto page 2.
TEST_F(PrintTest, NamedFilePrintsItsPathCentredAndPageFooters)
{
    open();
    const int n = linesPerPage();
    const QString file = path("Unit1.pas");
    std::string s;
    for (int i = 1; i <= n + 3; ++i) {
        s += 'l';
        s += std::to_string(i);
        s += "\r\n";
    }
    writeAll(file.toStdString(), s + "end.");
    ASSERT_TRUE(w->OpenDocument(file));
    record();
    answerPrint();
    w->actFilePrint->trigger();

    const PdfText out = readPdf(pdf());
    ASSERT_EQ(out.pages, 2);
    const auto headers = out.find(file);
    ASSERT_EQ(headers.size(), 2u);
    for (const PdfWord &h : headers) {
        // Letter is 612 by 792 points; with a 54 pt left margin and a 36 pt right margin, the
        // header's centre is (54 + 576) / 2 = 315.
        EXPECT_NEAR((h.xMin + h.xMax) / 2, (54 + 612 - 36) / 2.0, 1.5); // margins 0.75 and 0.5 inch
        EXPECT_NEAR(h.yMin, 0.4 * 72, 3);
    }
    for (int page = 1; page <= 2; ++page)
        EXPECT_TRUE(out.pageTexts[page - 1].contains(QStringLiteral("Page %1").arg(page))) << page;
    const auto footer = out.find(QStringLiteral("Page"));
    ASSERT_EQ(footer.size(), 2u);
    EXPECT_NEAR(footer[0].xMin, 54, 1.5);
    // 0.4 inch is 28.8 pt, so headers sit about 28.8 from the top and footers at 792 - 28.8 =
    // 763.2.
    EXPECT_NEAR(footer[0].yMin, 792 - 0.4 * 72, 3);
    EXPECT_EQ(out.find(QStringLiteral("l%1").arg(n))[0].page, 1);
    EXPECT_EQ(out.find(QStringLiteral("end."))[0].page, 2);

    // Pages are reported zero-based and shown from 1. The final empty string is the status bar
    // being cleared when the job ends.
    const QStringList expected{QStringLiteral("Preparing text for printer.  Pleas wait..."),
                               QStringLiteral("Printing 1 of 2"), QStringLiteral("Printing 2 of 2"), QString()};
    EXPECT_EQ(messages, expected);
    // There are three progress events: pages 0 and 1 leave Cancel Print enabled, and the end event
    // (-1) disables it.
    EXPECT_EQ(cancelEnabled, (std::vector<bool>{true, true, false})); // as each event left it
    EXPECT_FALSE(w->actCancelPrint->isEnabled());
    EXPECT_TRUE(w->panels[0]->isVisible());
    EXPECT_FALSE(w->PrintCancelled);
    EXPECT_EQ(dialogs.last().copies, 1);
}

// An untitled document's page holds only its text and the footer. The second print shows the typed
// edit, so each print lays out the current text.
TEST_F(PrintTest, UntitledPrintsNoHeaderAndEditsReachTheNextPrint)
{
    open();
    setText("first text");
    answerPrint();
    w->actFilePrint->trigger();
    EXPECT_EQ(readPdf(pdf()).pageTexts[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("first text"), QStringLiteral("Page 1")}));
    setCaret(0);
    type(QStringLiteral("edited "));
    answerPrint();
    w->actFilePrint->trigger();
    EXPECT_EQ(readPdf(pdf()).pageTexts[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("edited first text"), QStringLiteral("Page 1")}));
}

// A declined dialog leaves no PDF and no laid-out pages. The request it was given asks for a
// no-printer warning and one copy, with neither a page range nor print-to-file.
TEST_F(PrintTest, CancelledDialogPrintsNothing)
{
    open();
    setText("x");
    PrintRequest asked;
    dialogs.answerPrint([&](PrintRequest &r) {
        asked = r;
        return false;
    });
    w->actFilePrint->trigger();
    EXPECT_TRUE(asked.warnNoPrinter);
    EXPECT_FALSE(asked.offerPageRange);
    EXPECT_FALSE(asked.offerPrintToFile);
    EXPECT_EQ(asked.copies, 1);
    EXPECT_FALSE(QFile::exists(pdf()));
    EXPECT_EQ(w->pmmopEditor->PageCount(), 0);
}

// Three copies are printed as three separate jobs from page one, each ending with its own -1
// event, over a single layout. The dialog's own copy count stays 1.
TEST_F(PrintTest, ThreeCopiesAreThreeJobsEachFromPageOne)
{
    open();
    const int n = linesPerPage();
    setLines(2 * n); // exactly two pages: no trailing empty page
    record();
    answerPrint(3);
    w->actFilePrint->trigger();
    ASSERT_EQ(jobs.size(), 3);
    for (const QString &job : jobs) {
        const PdfText out = readPdf(job);
        EXPECT_EQ(out.pages, 2);
        EXPECT_TRUE(out.pageTexts[1].contains(QStringLiteral("l%1").arg(2 * n)));
    }
    EXPECT_EQ(w->pdlgEditor->copyCount(), 1);
    EXPECT_EQ(messages.count(QStringLiteral("Printing 1 of 2")), 3);
    EXPECT_EQ(messages.count(QStringLiteral("Printing 2 of 2")), 3);
    EXPECT_EQ(messages.count(QStringLiteral("Preparing text for printer.  Pleas wait...")), 1); // one layout
    EXPECT_EQ(messages.last(), QString());
}

TEST_F(PrintTest, CancelPrintDuringPageTwoStopsTheJobAndTheCopies)
{
    open();
    const int n = linesPerPage();
    setLines(3 * n);
    record();
    // Chosen while page 2 spools, through the action as a user would.
    QObject::connect(w->pmmopEditor, &TPlusMemoPrinter::OnProgress, w.get(), [this](int page, int) {
        // The zero-delay timers run the actions from the event loop while the job runs, not inside
        // the progress signal. The Cancel chosen at page 1 must end page 2's job and the second
        // copy.
        if (page == 0) // a Print chosen while a job runs starts nothing
            QTimer::singleShot(0, w.get(), [this] { w->actFilePrint->trigger(); });
        if (page == 1)
            QTimer::singleShot(0, w.get(), [this] { w->actCancelPrint->trigger(); });
    });
    answerPrint(2);
    w->actFilePrint->trigger();
    ASSERT_EQ(jobs.size(), 1); // no second copy
    // The cancel lands while page 2 spools, so the saved job holds one or two pages, depending on
    // when it is seen.
    const int pages = readPdf(jobs[0]).pages;
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 2);
    EXPECT_TRUE(w->PrintCancelled);
    EXPECT_FALSE(w->actCancelPrint->isEnabled());
    EXPECT_EQ(w->sbrEditor->currentMessage(), QString());
    EXPECT_TRUE(w->panels[0]->isVisible());
    EXPECT_FALSE(messages.contains(QStringLiteral("Printing 3 of 3")));
    EXPECT_EQ(count(ScriptedDialogs::Kind::Print), 2); // the one before linesPerPage's, and this one
    EXPECT_TRUE(dialogs.unexpected().empty());
}

TEST_F(PrintTest, ProgressTextsGroupDigits)
{
    open();
    // 999 is a zero-based page, shown as 1,000 with grouped digits. A page other than -1 enables
    // Cancel Print and hides the first panel; -1 undoes both.
    w->pmmopEditorProgress(999, 1200);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QStringLiteral("Printing 1,000 of 1,200"));
    EXPECT_TRUE(w->actCancelPrint->isEnabled());
    EXPECT_FALSE(w->panels[0]->isVisible());
    w->pmmopEditorProgress(-1, 1200);
    EXPECT_EQ(w->sbrEditor->currentMessage(), QString());
    EXPECT_FALSE(w->actCancelPrint->isEnabled());
    EXPECT_TRUE(w->panels[0]->isVisible());
}

TEST_F(PrintTest, FailingJobIsReportedAfterThePanelsAreBack)
{
    open();
    setText("x");
    record();
    // A directory that does not exist makes the job fail to start. The OK answer is for the error
    // box that follows.
    answerPrint(2, path("missing/out.pdf"));
    dialogs.answerMessage(mrOk);
    size_t askedWhenEnded = 0;
    QObject::connect(w->pmmopEditor, &TPlusMemoPrinter::OnProgress, w.get(), [&](int page, int) {
        // Counts the dialogs shown by the time the job's end event arrives.
        if (page == -1)
            askedWhenEnded = dialogs.asked().size();
    });
    w->actFilePrint->trigger();
    EXPECT_EQ(lastMessage(), QStringLiteral("The print job could not be started"));
    EXPECT_EQ(askedWhenEnded, 1u); // the print dialog only: the error box came after
    EXPECT_EQ(w->sbrEditor->currentMessage(), QString());
    EXPECT_FALSE(w->actCancelPrint->isEnabled());
    EXPECT_EQ(jobs.size(), 1); // the second copy is not tried
    EXPECT_TRUE(dialogs.allAnswered());
}

} // namespace tessaro::test
