// The memo printer, printing to PDF and reading the result back with poppler's
// pdftotext and pdftoppm.
#include "toolbox/memo/plusmemo.h"
#include "toolbox/memo/plusmemoprinter.h"

#include "testhighlighter.h"
#include "toolbox/testing.h"

#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace toolbox;

namespace {

// Page is 1-based, because readPdf stamps each word with the page count after the preceding page
// header. Coordinates are in PDF points with y growing downward, so a footer has a larger yMin
// than a header.
struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

// width and height keep the size of the last page read; every page is Letter here, so 612 by 792.
struct Pdf {
    double width = 0, height = 0;
    int pages = 0;
    std::vector<Word> words;
    QStringList pageTexts; // plain text of each page

    // Matches whole words exactly, in the order pdftotext printed them, and returns an empty
    // vector when nothing matches.
    std::vector<Word> find(const QString &text) const
    {
        std::vector<Word> r;
        for (const Word &w : words)
            if (w.text == text)
                r.push_back(w);
        return r;
    }
};

// Waits up to 60 s and returns only standard output. If the tool cannot start or fails, the result
// is empty or partial, and readPdf then sees fewer or no pages.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the file twice: the -bbox output gives page sizes and word boxes, and the plain output
// gives the text of each page.
Pdf readPdf(const std::string &path)
{
    Pdf pdf;
    const QString bbox = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QString::fromStdString(path), QStringLiteral("-")});
    static const QRegularExpression pageRe(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordRe(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    // Each word line follows its page line, so words before any page line would get page 0. Lines
    // matching neither pattern, such as the document header, are skipped.
    for (const QString &line : bbox.split(QLatin1Char('\n'))) {
        if (auto m = pageRe.match(line); m.hasMatch()) {
            ++pdf.pages;
            pdf.width = m.captured(1).toDouble();
            pdf.height = m.captured(2).toDouble();
        } else if (auto w = wordRe.match(line); w.hasMatch()) {
            pdf.words.push_back({pdf.pages, w.captured(1).toDouble(), w.captured(2).toDouble(), w.captured(3).toDouble(),
                                 w.captured(4).toDouble(), w.captured(5)});
        }
    }
    const QString text = run(QStringLiteral("pdftotext"), {QString::fromStdString(path), QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so splitting leaves an empty piece after the last
    // page. Dropping it keeps pageTexts the same size as pages, though a blank final page would be
    // dropped too.
    pdf.pageTexts = text.split(QLatin1Char('\f'));
    if (!pdf.pageTexts.isEmpty() && pdf.pageTexts.last().trimmed().isEmpty())
        pdf.pageTexts.removeLast();
    return pdf;
}

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memo = std::make_unique<TPlusMemo>();
        QFont f(QStringLiteral("Courier New"));
        f.setPixelSize(13);
        memo->setFont(f);
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        printer->setOutputFileName(QString::fromStdString(pdfPath()));
        mp.MemoToPrint = memo.get();
        mp.Printer = printer.get();
        mp.MarginLeft = 0.75;
        mp.MarginRight = 0.5;
        mp.MarginTop = 0.75;
        mp.MarginBottom = 0.75;
        mp.LineSpacing = -1.5;
        mp.HeaderYPos = 0.4;
        mp.FooterYPos = 0.4;
        mp.HeaderAlign = taCenter;
        mp.FooterAlign = taLeftJustify;
        mp.Footer = QStringLiteral("Page {p}");
        // Records every (page, count) event. The tests expect page indexes from 0 and a final -1
        // when the job ends, whether it succeeds, aborts or fails.
        QObject::connect(&mp, &TPlusMemoPrinter::OnProgress, [this](int page, int count) {
            progress.push_back({page, count});
        });
    }
    std::string pdfPath() const { return dir.file("out.pdf"); }
    // Lines are joined by CRLF with no trailing break, so n lines make exactly n paragraphs;
    // setLines(3) loads "line1\r\nline2\r\nline3".
    void setLines(int n, const char *prefix = "line")
    {
        std::string s;
        for (int i = 1; i <= n; ++i)
            s += std::string(prefix) + std::to_string(i) + (i < n ? "\r\n" : "");
        memo->loadFromBytes(s);
    }
    // Prints a single line to learn LinesPerPage for the fixture's font and margins. It overwrites
    // the memo and the PDF, and clears progress so this calibration print does not show up in
    // later expectations.
    int perPage()
    {
        setLines(1);
        mp.Print();
        progress.clear();
        return mp.LinesPerPage();
    }

    toolbox::testing::TempDir dir;
    std::unique_ptr<TPlusMemo> memo;
    std::unique_ptr<QPrinter> printer;
    TPlusMemoPrinter mp;
    std::vector<std::pair<int, int>> progress;
};

TEST_F(PrinterTest, HeaderCentredFooterAtLeftMarginOnEveryPage)
{
    const int n = perPage();
    // More than 20 lines per page keeps the five extra lines well short of a third page.
    ASSERT_GT(n, 20);
    mp.Header = QStringLiteral("/home/user/src/Unit1.pas");
    setLines(n + 5);
    mp.Print();
    const Pdf pdf = readPdf(pdfPath());
    ASSERT_EQ(pdf.pages, 2);
    EXPECT_DOUBLE_EQ(pdf.width, 612);
    // One header per page, so two in all.
    const auto headers = pdf.find(QStringLiteral("/home/user/src/Unit1.pas"));
    ASSERT_EQ(headers.size(), 2u);
    for (const Word &h : headers) {
        // Centred between the margins (0.75 in = 54 pt, 0.5 in = 36 pt), top 0.4 in down.
        EXPECT_NEAR((h.xMin + h.xMax) / 2, (54 + (612 - 36)) / 2.0, 1.5);
        EXPECT_NEAR(h.yMin, 0.4 * 72, 3);
    }
    for (int page = 1; page <= 2; ++page) {
        // The page number is its own word next to "Page", so each page must show its number
        // somewhere.
        const auto nums = pdf.find(QString::number(page));
        ASSERT_FALSE(nums.empty());
        bool found = false;
        for (const Word &w : pdf.find(QStringLiteral("Page"))) {
            if (w.page != page)
                continue;
            found = true;
            EXPECT_NEAR(w.xMin, 54, 1.5);
            // The footer sits at the left margin, measured from the bottom: 792 - 28.8 = 763.2 pt.
            EXPECT_NEAR(w.yMin, 792 - 0.4 * 72, 3);
        }
        EXPECT_TRUE(found) << page;
        EXPECT_TRUE(pdf.pageTexts[page - 1].contains(QStringLiteral("Page %1").arg(page)));
    }
    // The text starts at the left and top margins; page 2 goes on where page 1 ended.
    const auto first = pdf.find(QStringLiteral("line1"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NEAR(first[0].xMin, 54, 1.5);
    // The first line's top sits at the top margin, 0.75 in = 54 pt.
    EXPECT_NEAR(first[0].yMin, 54, 3);
    const auto cont = pdf.find(QStringLiteral("line%1").arg(n + 1));
    ASSERT_EQ(cont.size(), 1u);
    EXPECT_EQ(cont[0].page, 2);
    EXPECT_EQ(pdf.find(QStringLiteral("line%1").arg(n))[0].page, 1);
    // One event per page index (0 and 1), then -1 for the end, each with a page count of 2.
    const std::vector<std::pair<int, int>> expected{{0, 2}, {1, 2}, {-1, 2}};
    EXPECT_EQ(progress, expected);
}

TEST_F(PrinterTest, UntitledPrintsNoHeaderAndLinesSpacedByOneAndAHalfHeights)
{
    setLines(3);
    mp.Header.clear();
    mp.Print();
    const Pdf pdf = readPdf(pdfPath());
    ASSERT_EQ(pdf.pages, 1);
    // Empty lines are skipped, so with no header the page reads just the three lines, then the
    // footer.
    const QStringList text = pdf.pageTexts[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(text, (QStringList{QStringLiteral("line1"), QStringLiteral("line2"), QStringLiteral("line3"),
                                 QStringLiteral("Page 1")}));
    const double y1 = pdf.find(QStringLiteral("line1"))[0].yMin, y2 = pdf.find(QStringLiteral("line2"))[0].yMin;
    const double h = pdf.find(QStringLiteral("line1"))[0].yMax - y1;
    EXPECT_NEAR(y2 - y1, 1.5 * 13 * 72 / 96 * 1.13, 2.5); // 1.5 x the cell height of a 9.75 pt font
    // 13 px is 9.75 pt, times 1.13 is a cell of about 11 pt, and times 1.5 is about 16.5 pt. A gap
    // over 1.2 glyph heights rules out single spacing.
    EXPECT_GT(y2 - y1, h * 1.2);
}

TEST_F(PrinterTest, ExactMultipleOfLinesPerPageHasNoTrailingEmptyPage)
{
    const int n = perPage();
    struct Case {
        int lines, pages;
    } cases[] = {{0, 1}, {1, 1}, {n, 1}, {n + 1, 2}, {2 * n, 2}, {2 * n + 1, 3}};
    for (const Case &c : cases) {
        setLines(c.lines);
        if (c.lines == 0)
            memo->loadFromBytes("");
        progress.clear();
        mp.Print();
        EXPECT_EQ(mp.PageCount(), c.pages) << c.lines;
        EXPECT_EQ(readPdf(pdfPath()).pages, c.pages) << c.lines;
        // One event per page plus the closing -1.
        EXPECT_EQ(progress.size(), size_t(c.pages) + 1);
        EXPECT_EQ(progress.back(), std::make_pair(-1, c.pages));
    }
}

TEST_F(PrinterTest, WrapsAtWordsWithinTheMargins)
{
    std::string s;
    for (int i = 0; i < 60; ++i)
        s += "word" + std::to_string(i) + " ";
    // One long paragraph of 60 words with trailing spaces, then a second paragraph "after".
    memo->loadFromBytes(s + "\r\nafter");
    mp.Print();
    const Pdf pdf = readPdf(pdfPath());
    for (int i = 0; i < 60; ++i) {
        const auto w = pdf.find(QStringLiteral("word%1").arg(i));
        ASSERT_EQ(w.size(), 1u) << i;
        // Every word box stays between the left margin (54 pt) and the right margin (612 - 36 =
        // 576 pt), with 0.5 pt of slack. This shows words are never split across the edge.
        EXPECT_LE(w[0].xMax, 612 - 36 + 0.5) << i;
        EXPECT_GE(w[0].xMin, 54 - 0.5) << i;
    }
    // LineCount counts printed lines, so wrapping makes the first paragraph alone take several.
    EXPECT_GT(mp.LineCount(), 3);
    memo->setWordWrap(false);
    mp.Print();
    // Without wrapping, the two paragraphs print as exactly two lines.
    EXPECT_EQ(mp.LineCount(), 2);
}

TEST_F(PrinterTest, TabsFollowTheMemosTabStops)
{
    memo->loadFromBytes("a\tb\r\nabcdefghij\tc");
    memo->setTabStops(4);
    mp.Print();
    Pdf pdf = readPdf(pdfPath());
    // The font is fixed-pitch, so a ten-character word's width divided by 10 is one column.
    const double cell = pdf.find(QStringLiteral("abcdefghij"))[0].xMax - pdf.find(QStringLiteral("abcdefghij"))[0].xMin;
    const double col = cell / 10;
    // With stops every 4 columns, "a\tb" puts b at column 4. In "abcdefghij\tc" the tab starts at
    // column 10, so the next stop is 12.
    EXPECT_NEAR(pdf.find(QStringLiteral("b"))[0].xMin - 54, 4 * col, 0.5);
    EXPECT_NEAR(pdf.find(QStringLiteral("c"))[0].xMin - 54, 12 * col, 0.5);
}

TEST_F(PrinterTest, HighlightColoursUnlessPlainText)
{
    toolbox::testing::TestHighlighter hl;
    memo->setHighlighter(&hl);
    memo->loadFromBytes("begin begin begin begin begin begin begin begin");
    QFont big(QStringLiteral("Courier New"));
    // A 40 px font makes keyword glyphs large enough to leave many coloured pixels at a 40 dpi
    // render.
    big.setPixelSize(40);
    memo->setFont(big);
    // Renders only page 1 to page.png at 40 dpi and counts pixels with low red and high green and
    // blue. Anti-aliased black text stays out because its green and blue are low.
    auto tealPixels = [&] {
        const std::string png = dir.file("page");
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"),
                                         QStringLiteral("-singlefile"), QString::fromStdString(pdfPath()),
                                         QString::fromStdString(png)});
        QImage img(QString::fromStdString(png + ".png"));
        int teal = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                teal += c.red() < 60 && c.green() > 90 && c.blue() > 90;
            }
        return teal;
    };
    mp.Print();
    EXPECT_GT(tealPixels(), 50);
    mp.PlainText = true;
    mp.Print();
    EXPECT_EQ(tealPixels(), 0);
    // hl is a local and is destroyed before the fixture's memo, so the memo must stop pointing at
    // it.
    memo->setHighlighter(nullptr);
}

TEST_F(PrinterTest, LayoutIsACopyAndCopiesReuseIt)
{
    setLines(3, "old");
    // Edits during the job do not reach it.
    QObject::connect(&mp, &TPlusMemoPrinter::OnProgress, memo.get(), [this](int page, int) {
        if (page == 0)
            memo->loadFromBytes("new1");
    });
    mp.Print();
    EXPECT_TRUE(readPdf(pdfPath()).pageTexts[0].contains(QStringLiteral("old3")));
    int formats = 0;
    QObject::connect(&mp, &TPlusMemoPrinter::OnFormatPrint, [&] { ++formats; });
    // Reuse prints the stored layout without raising OnFormatPrint. The memo now holds "new1", yet
    // the output still shows old3.
    mp.Print(TPlusMemoPrinter::Layout::Reuse);
    EXPECT_EQ(formats, 0);
    EXPECT_TRUE(readPdf(pdfPath()).pageTexts[0].contains(QStringLiteral("old3")));
    // A default Print formats once more and so picks up the edited text.
    mp.Print();
    EXPECT_EQ(formats, 1);
    EXPECT_TRUE(readPdf(pdfPath()).pageTexts[0].contains(QStringLiteral("new1")));
}

TEST_F(PrinterTest, AbortStopsBeforeTheNextPageAndTheJobEnds)
{
    const int n = perPage();
    // 3n lines make three pages.
    setLines(3 * n);
    // Requested while the event loop runs during page 2 (index 1).
    QObject::connect(&mp, &TPlusMemoPrinter::OnProgress, [this](int page, int) {
        if (page == 1)
            QTimer::singleShot(0, [this] { mp.Abort(); });
    });
    mp.Print();
    EXPECT_TRUE(mp.Aborted());
    EXPECT_FALSE(mp.Printing());
    EXPECT_EQ(readPdf(pdfPath()).pages, 1);
    const std::vector<std::pair<int, int>> expected{{0, 3}, {1, 3}, {-1, 3}};
    EXPECT_EQ(progress, expected);
    // The next job starts with the request cleared.
    progress.clear();
    // Drops every OnProgress connection, including the fixture's recorder and the aborting slot,
    // so the rerun prints all three pages.
    QObject::disconnect(&mp, &TPlusMemoPrinter::OnProgress, nullptr, nullptr);
    mp.Print();
    EXPECT_FALSE(mp.Aborted());
    EXPECT_EQ(readPdf(pdfPath()).pages, 3);
}

TEST_F(PrinterTest, FailingJobEndsAndReportsBeforeTheError)
{
    setLines(2);
    // The folder does not exist, so the PDF cannot be opened and the job fails to start.
    printer->setOutputFileName(QString::fromStdString(dir.file("missing/folder/out.pdf")));
    try {
        mp.Print();
        FAIL() << "no error";
    } catch (const EPrinter &e) {
        EXPECT_STREQ(e.what(), "The print job could not be started");
    }
    ASSERT_FALSE(progress.empty());
    // The closing -1 event, here with a count of 1, is sent before the exception reaches the
    // caller.
    EXPECT_EQ(progress.back(), std::make_pair(-1, 1));
    EXPECT_FALSE(mp.Printing());
    // A layout that cannot be built ends the same way.
    progress.clear();
    // With no memo, the failure comes before any page, so the closing event is the only one.
    mp.MemoToPrint = nullptr;
    EXPECT_THROW(mp.Print(), EPrinter);
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{-1, 1}}));
    EXPECT_FALSE(mp.Printing());
}

TEST(PrinterText, PageNumberReplacesTheFirstPlaceholderOnly)
{
    // Only the first "{p}" is replaced; a second stays literal, and text without one is returned
    // unchanged.
    EXPECT_EQ(TPlusMemoPrinter::expandPageNumber(QStringLiteral("Page {p}"), 12), QStringLiteral("Page 12"));
    EXPECT_EQ(TPlusMemoPrinter::expandPageNumber(QStringLiteral("{p}/{p}"), 3), QStringLiteral("3/{p}"));
    EXPECT_EQ(TPlusMemoPrinter::expandPageNumber(QStringLiteral("/a/b.pas"), 3), QStringLiteral("/a/b.pas"));
}

} // namespace
