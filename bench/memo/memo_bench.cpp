// The memo against QPlainTextEdit with a trivial QSyntaxHighlighter, on the
// same file: load and first paint, scrolling to the end, typing 1000
// characters at the end, and peak memory. Each side runs in a process of its
// own (so that peak memory is its own); the parent prints the ratios.
//
//   memo_bench FILE              run both sides and print the ratios
//   memo_bench --side ours FILE  one side, prints "key value" lines
//   memo_bench --side qt FILE
#include "toolbox/memo/plusgutter.h"
#include "toolbox/memo/plusmemo.h"

#ifdef MEMO_BENCH_OOP
#include "toolbox/highlight/oophilit.h"
#else
#include "testhighlighter.h"
#endif

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include "toolbox/textcodec.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QSyntaxHighlighter>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

using namespace toolbox;

namespace {

// Peak and current resident memory of this process, in kB.
long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// The peer's highlighter: a handful of keywords bold, "//" comments and
// brace comments (carried across lines by the block state) in colour.
class TrivialHighlighter : public QSyntaxHighlighter {
public:
    explicit TrivialHighlighter(QTextDocument *doc) : QSyntaxHighlighter(doc)
    {
        m_kw.setFontWeight(QFont::Bold);
        m_kw.setForeground(QColor(0, 128, 128));
        m_comment.setForeground(QColor(0, 0, 128));
        m_comment.setFontItalic(true);
    }

protected:
    void highlightBlock(const QString &text) override
    {
        const int n = int(text.size());
        int i = 0;
        if (previousBlockState() == 1) {
            int e = int(text.indexOf(QLatin1Char('}')));
            if (e < 0) {
                setFormat(0, n, m_comment);
                setCurrentBlockState(1);
                return;
            }
            setFormat(0, e + 1, m_comment);
            i = e + 1;
        }
        setCurrentBlockState(0);
        while (i < n) {
            const QChar c = text[i];
            if (c == QLatin1Char('{')) {
                int e = int(text.indexOf(QLatin1Char('}'), i));
                if (e < 0) {
                    setFormat(i, n - i, m_comment);
                    setCurrentBlockState(1);
                    return;
                }
                setFormat(i, e + 1 - i, m_comment);
                i = e + 1;
            } else if (c == QLatin1Char('/') && i + 1 < n && text[i + 1] == QLatin1Char('/')) {
                setFormat(i, n - i, m_comment);
                return;
            } else if (c.isLetter()) {
                int j = i;
                while (j < n && (text[j].isLetterOrNumber() || text[j] == QLatin1Char('_')))
                    ++j;
                const QString w = text.mid(i, j - i).toLower();
                if (w == QLatin1String("begin") || w == QLatin1String("end") || w == QLatin1String("procedure") ||
                    w == QLatin1String("function") || w == QLatin1String("var") || w == QLatin1String("if") ||
                    w == QLatin1String("then") || w == QLatin1String("else") || w == QLatin1String("unit"))
                    setFormat(i, j - i, m_kw);
                i = j;
            } else {
                ++i;
            }
        }
    }

private:
    QTextCharFormat m_kw, m_comment;
};

// What both sides type at the end: Pascal text with a line break now and then.
const char kTyping[] = "  if Count > 0 then Inc(Total, Count); // sum\n";

QFont benchFont()
{
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(13);
    return f;
}

void report(const char *key, double value) { std::printf("%s %.3f\n", key, value); }

// Types 1000 characters at the end twice: once letting the widget repaint
// what it chooses (as a user sees it), once forcing a full repaint per key;
// then once more at the top of the text.
void typeRun(QAbstractScrollArea &w)
{
    for (int pass = 0; pass < 3; ++pass) {
        if (pass == 2)
            QTest::keyClick(&w, Qt::Key_Home, Qt::ControlModifier);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 1000; ++i) {
            const char c = kTyping[size_t(i) % (sizeof kTyping - 1)];
            if (c == '\n')
                QTest::keyClick(&w, Qt::Key_Return);
            else
                QTest::keyClick(&w, c);
            if (pass != 1)
                QApplication::processEvents();
            else
                w.viewport()->repaint();
        }
        QApplication::processEvents();
        report(pass == 0 ? "typing_ms" : pass == 1 ? "typing_full_ms" : "typing_top_ms", double(t.nsecsElapsed()) / 1e6);
    }
}

int runOurs(const std::string &bytes)
{
    const long base = statusKb("VmRSS:");
    TPlusMemo memo;
    TPlusGutter gutter;
    memo.setFont(benchFont());
    gutter.setMemo(&memo);
#ifdef MEMO_BENCH_OOP
    TOOPHighlighter hl;
    hl.LoadEditorDesign();
#else
    toolbox::testing::TestHighlighter hl;
#endif
    memo.setHighlighter(&hl);

    QElapsedTimer t;
    t.start();
    memo.loadFromBytes(bytes);
    // As in a window: the widget gets its size when it is first shown.
    memo.resize(800, 900);
    memo.show();
    memo.viewport()->repaint();
    QApplication::processEvents();
    report("load_paint_ms", double(t.nsecsElapsed()) / 1e6);

    t.restart();
    QTest::keyClick(&memo, Qt::Key_End, Qt::ControlModifier);
    memo.viewport()->repaint();
    QApplication::processEvents();
    report("scroll_end_ms", double(t.nsecsElapsed()) / 1e6);

    typeRun(memo);
    report("lines", memo.displayLineCount());
    report("rss_base_kb", double(base));
    report("peak_kb", double(statusKb("VmHWM:")));
    return 0;
}

int runQt(const std::string &bytes)
{
    const long base = statusKb("VmRSS:");
    QPlainTextEdit edit;
    edit.setFont(benchFont());
    TrivialHighlighter hl(edit.document());

    QElapsedTimer t;
    t.start();
    // Decoded as the memo reads it, so that both sides show the same text.
    if (toolbox::detectEncoding(bytes).encoding == toolbox::TextEncoding::Utf8)
        edit.setPlainText(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    else
        edit.setPlainText(QString::fromLatin1(bytes.data(), qsizetype(bytes.size())));
    edit.resize(800, 900);
    edit.show();
    edit.viewport()->repaint();
    QApplication::processEvents();
    report("load_paint_ms", double(t.nsecsElapsed()) / 1e6);

    t.restart();
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    edit.viewport()->repaint();
    QApplication::processEvents();
    report("scroll_end_ms", double(t.nsecsElapsed()) / 1e6);

    typeRun(edit);
    report("lines", edit.document()->blockCount());
    report("rss_base_kb", double(base));
    report("peak_kb", double(statusKb("VmHWM:")));
    return 0;
}

std::map<std::string, double> runSide(const QString &self, const char *side, const QString &file)
{
    QProcess p;
    p.start(self, {QStringLiteral("--side"), QString::fromLatin1(side), file});
    p.waitForFinished(-1);
    std::map<std::string, double> r;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> kv = line.split(' ');
        if (kv.size() == 2)
            r[kv[0].toStdString()] = kv[1].toDouble();
    }
    if (p.exitCode() != 0 || r.empty())
        std::fprintf(stderr, "%s side failed: %s\n", side, p.readAllStandardError().constData());
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--side")) {
        QFile f(args[3]);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(args[3]));
            return 2;
        }
        const QByteArray b = f.readAll();
        const std::string bytes(b.constData(), size_t(b.size()));
        return args[2] == QLatin1String("qt") ? runQt(bytes) : runOurs(bytes);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: memo_bench FILE\n");
        return 2;
    }
    const QString self = QCoreApplication::applicationFilePath();
    auto ours = runSide(self, "ours", args[1]);
    auto qt = runSide(self, "qt", args[1]);
    if (ours.empty() || qt.empty())
        return 1;
    std::printf("%-28s %12s %12s %8s\n", "", "memo", "QPlainText", "ratio");
    auto row = [&](const char *name, const char *key, const char *unit) {
        const double a = ours[key], b = qt[key];
        std::printf("%-28s %10.1f%s %10.1f%s %7.2fx\n", name, a, unit, b, unit, a > 0 ? b / a : 0.0);
    };
    row("load and first paint", "load_paint_ms", "ms");
    row("scroll to the end", "scroll_end_ms", "ms");
    row("typing 1000 characters", "typing_ms", "ms");
    row("  the same, full repaints", "typing_full_ms", "ms");
    row("  the same at the top", "typing_top_ms", "ms");
    row("peak memory", "peak_kb", "kB");
    std::printf("%-28s %10.1fkB %10.1fkB %7.2fx\n", "peak memory above start", ours["peak_kb"] - ours["rss_base_kb"],
                qt["peak_kb"] - qt["rss_base_kb"],
                (qt["peak_kb"] - qt["rss_base_kb"]) / std::max(1.0, ours["peak_kb"] - ours["rss_base_kb"]));
    std::printf("(ratio: QPlainTextEdit / memo; above 1 means the memo is faster or smaller)\n");
    std::printf("display lines: memo %.0f, QPlainTextEdit blocks %.0f\n", ours["lines"], qt["lines"]);
    return 0;
}
