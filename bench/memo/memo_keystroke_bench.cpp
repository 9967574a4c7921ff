// One keystroke in the real widget, to the end of its repaint: a shown
// TPlusMemo (800 x 600, the Object Pascal highlighter) holding 5 MB of one
// kind of text, the caret in the middle, keys typed through the widget's key
// events. Kinds: the Free Pascal compiler's ordinary source (the peer), and
// lines made of nothing but `x := 1 + $FF; begin end; `, `''`, `{}` or `$`,
// as one 5 MB line and as the same text in 100-byte lines. Word wrap on and
// off. Prints each key's time and its ratio to the same key in the ordinary
// source of the same run; then Enter in the middle and the Backspace joining
// the line again, after a pause and right after a quote, and the longest
// stall of the widget's idle work.
//
// Usage: memo_keystroke_bench [--runs N] [--only SUBSTRING] [FILE]
//   (FILE: ordinary source; defaults to the compiler's .pas files)
#include "toolbox/memo/plusmemo.h"

#include "toolbox/highlight/oophilit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace toolbox;

namespace {

// Counts the viewport's paints, so that a figure is known to include one.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Key {
    const char *name;
    int qtKey;
    char ch;
};
// Characters that change ranges, then deleting them again.
const Key kKeys[] = {{"x", Qt::Key_X, 'x'},           {"{", Qt::Key_BraceLeft, '{'},
                     {"}", Qt::Key_BraceRight, '}'},  {"'", Qt::Key_Apostrophe, '\''},
                     {"'", Qt::Key_Apostrophe, '\''}, {"$", Qt::Key_Dollar, '$'},
                     {"BS", Qt::Key_Backspace, 0},    {"BS", Qt::Key_Backspace, 0},
                     {"BS", Qt::Key_Backspace, 0},    {"BS", Qt::Key_Backspace, 0},
                     {"BS", Qt::Key_Backspace, 0},    {"BS", Qt::Key_Backspace, 0}};
constexpr int kKeyCount = int(std::size(kKeys));

// The user pauses for `ms` (longer while a re-highlight is still pending):
// the widget's idle work runs. Returns the longest time the event loop did
// not get to a 1 ms timer meanwhile, ms: what a key pressed then would wait.
double pause(TPlusMemo &memo, int ms)
{
    QElapsedTimer t;
    t.start();
    qint64 last = 0;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = t.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
    });
    tick.start(1);
    QEventLoop loop;
    while (t.elapsed() < ms || (memo.memoText().pendingParagraph() >= 0 && t.elapsed() < 20000)) {
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return longest;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Result {
    double open = 0;                 // load and first paint, ms
    std::vector<double> keys;        // per key (median over runs), ms
    double worst = 0;                // slowest single keystroke, ms
    std::string worstKey;            // which one, and in which run
    bool painted = true;             // every keystroke was followed by a paint
    // '{' and a quote typed in the middle, then the rest of the line brought
    // up to date (what scrolling to its end or an export needs), ms.
    double braceKey = 0, braceRest = 0, quoteKey = 0, quoteRest = 0;
    // Enter in the middle (the line split in two) and Backspace joining it
    // again, once per run: median and slowest, ms.
    double enter = 0, join = 0, enterWorst = 0, joinWorst = 0;
    // The same right after typing a quote.
    double busyEnter = 0, busyJoin = 0, busyEnterWorst = 0, busyJoinWorst = 0;
    // The longest stall of the event loop while the widget did its idle
    // work (after opening, and after '{' left the rest of a line pending), ms.
    double idleStall = 0;
};

Result measure(TOOPHighlighter &h, const std::string &text, bool wrap, int runs)
{
    Result r;
    TPlusMemo memo;
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(13);
    memo.setFont(f);
    memo.setWordWrap(wrap);
    memo.setHighlighter(&h);
    PaintCounter counter;
    memo.viewport()->installEventFilter(&counter);
    QElapsedTimer t;
    t.start();
    memo.loadFromBytes(text);
    memo.resize(800, 600);
    memo.show();
    QApplication::processEvents();
    memo.viewport()->repaint();
    r.open = double(t.nsecsElapsed()) / 1e6;
    memo.setFocus();

    // The middle of the middle paragraph.
    int64_t mid = 0;
    {
        const std::string &s = text;
        size_t half = s.size() / 2;
        size_t lineStart = s.rfind('\n', half);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        size_t lineEnd = s.find_first_of("\r\n", half);
        if (lineEnd == std::string::npos)
            lineEnd = s.size();
        mid = int64_t(lineStart + (lineEnd - lineStart) / 2);
    }
    memo.setCaretOffset(mid);
    memo.scrollInView();
    QApplication::processEvents();
    memo.viewport()->repaint();

    r.idleStall = pause(memo, 300);
    std::vector<std::vector<double>> per(static_cast<size_t>(kKeyCount));
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < kKeyCount; ++k) {
            const Key &key = kKeys[k];
            const int before = counter.paints;
            t.restart();
            if (key.ch)
                QTest::keyClick(&memo, Qt::Key(key.qtKey), Qt::NoModifier, 0);
            else
                QTest::keyClick(&memo, Qt::Key_Backspace);
            QApplication::processEvents();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (counter.paints == before)
                r.painted = false;
            per[size_t(k)].push_back(ms);
            if (ms > r.worst) {
                r.worst = ms;
                r.worstKey = std::string(key.name) + " #" + std::to_string(k + 1) + ", run " + std::to_string(run + 1);
            }
        }
    }
    for (auto &v : per)
        r.keys.push_back(median(v));
    // A key that may re-colour the rest of the line: the keystroke shows only
    // what is visible; the rest follows when it is needed.
    for (int which = 0; which < 2; ++which) {
        t.restart();
        QTest::keyClick(&memo, which == 0 ? Qt::Key_BraceLeft : Qt::Key_Apostrophe, Qt::NoModifier, 0);
        QApplication::processEvents();
        (which == 0 ? r.braceKey : r.quoteKey) = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        memo.memoText().completeParagraph(memo.caretPos().par);
        (which == 0 ? r.braceRest : r.quoteRest) = double(t.nsecsElapsed()) / 1e6;
        // Deleting it changes the rest of the line back: left to the idle time.
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QApplication::processEvents();
        r.idleStall = std::max(r.idleStall, pause(memo, 100));
    }
    std::vector<double> enters, joins, busyEnters, busyJoins;
    auto enterAndJoin = [&](std::vector<double> &enterTimes, std::vector<double> &joinTimes) {
        const int64_t beforeEnter = memo.caretOffset();
        const int before = counter.paints;
        t.restart();
        QTest::keyClick(&memo, Qt::Key_Return);
        QApplication::processEvents();
        enterTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        // The break and any indentation Enter added go with one Backspace.
        memo.setSelection(beforeEnter, memo.caretOffset());
        QApplication::processEvents();
        const int between = counter.paints;
        t.restart();
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QApplication::processEvents();
        joinTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        if (counter.paints == between || between == before)
            r.painted = false;
    };
    for (int run = 0; run < runs; ++run) {
        // Enter after a pause, the joining Backspace right after it.
        r.idleStall = std::max(r.idleStall, pause(memo, 100));
        enterAndJoin(enters, joins);
        // Enter right after a quote, whose change of the rest of the line is
        // still pending; then the quote goes again.
        QTest::keyClick(&memo, Qt::Key_Apostrophe, Qt::NoModifier, 0);
        QApplication::processEvents();
        enterAndJoin(busyEnters, busyJoins);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        QApplication::processEvents();
    }
    r.enter = median(enters);
    r.join = median(joins);
    r.enterWorst = *std::max_element(enters.begin(), enters.end());
    r.joinWorst = *std::max_element(joins.begin(), joins.end());
    r.busyEnter = median(busyEnters);
    r.busyJoin = median(busyJoins);
    r.busyEnterWorst = *std::max_element(busyEnters.begin(), busyEnters.end());
    r.busyJoinWorst = *std::max_element(busyJoins.begin(), busyJoins.end());
    const std::pair<double, const char *> others[] = {{r.enterWorst, "Enter"},
                                                      {r.joinWorst, "join"},
                                                      {r.busyEnterWorst, "Enter after a quote"},
                                                      {r.busyJoinWorst, "join after a quote"}};
    for (const auto &[ms, name] : others)
        if (ms > r.worst) {
            r.worst = ms;
            r.worstKey = name;
        }
    if (memo.saveToBytes() != text)
        std::fprintf(stderr, "memo_keystroke_bench: the text differs after typing and deleting\n");
    return r;
}

std::string ordinarySource(const QString &file)
{
    std::string all;
    auto add = [&](const QString &path) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray b = f.readAll();
            all.append(b.constData(), size_t(b.size()));
        }
    };
    if (!file.isEmpty()) {
        add(file);
    } else {
        QDir dir(QStringLiteral("/usr/share/fpcsrc/3.2.2/compiler"));
        QStringList names = dir.entryList({QStringLiteral("*.pas")}, QDir::Files, QDir::Name);
        for (const QString &n : names)
            add(dir.filePath(n));
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int runs = 3;
    QString file, only;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else
            file = args[i];
    }
    const size_t size = 5'000'000;
    std::string source = ordinarySource(file);
    if (source.empty()) {
        std::fprintf(stderr, "memo_keystroke_bench: no ordinary source (Debian package fpc-source-3.2.2)\n");
        return 1;
    }
    std::string ordinary;
    while (ordinary.size() < size)
        ordinary += source;
    ordinary.resize(ordinary.rfind('\n', size) + 1);

    struct Kind {
        std::string name;
        std::string text;
    };
    std::vector<Kind> kinds;
    kinds.push_back({"ordinary source, 5 MB", ordinary});
    for (const char *unit : {"x := 1 + $FF; begin end; ", "''", "{}", "$"}) {
        std::string line;
        while (line.size() < size)
            line += unit;
        line.resize(size);
        std::string lines;
        for (size_t i = 0; i < size; i += 100) {
            lines.append(line, i, 100);
            lines += "\r\n";
        }
        kinds.push_back({std::string("'") + unit + "' one 5 MB line", line});
        kinds.push_back({std::string("'") + unit + "' 100-byte lines", lines});
    }

    TOOPHighlighter h;
    h.LoadEditorDesign();
    std::printf("keystroke to the end of its repaint, 800x600 memo, median of %d runs per key (ms)\n", runs);
    std::printf("keys:");
    for (const Key &k : kKeys)
        std::printf(" %s", k.name);
    std::printf("\n");
    const char *wrapOnly = std::getenv("KEYSTROKE_WRAP");  // "on" or "off": one mode only
    for (bool wrap : {true, false}) {
        if (wrapOnly && (std::string(wrapOnly) == "on") != wrap)
            continue;
        std::printf("\nword wrap %s\n", wrap ? "on" : "off");
        std::vector<double> peer;
        for (const Kind &kind : kinds) {
            const bool isPeer = &kind == &kinds.front();
            if (!isPeer && !only.isEmpty() && !QString::fromStdString(kind.name).contains(only))
                continue;
            Result r = measure(h, kind.text, wrap, runs);
            if (isPeer)
                peer = r.keys;
            double worstRatio = 0;
            std::printf("%-40s open %8.1f  keys", kind.name.c_str(), r.open);
            for (size_t k = 0; k < r.keys.size(); ++k) {
                std::printf(" %6.2f", r.keys[k]);
                if (peer[k] > 0)
                    worstRatio = std::max(worstRatio, r.keys[k] / peer[k]);
            }
            std::printf("  worst %6.2f  RATIO to ordinary (worst key) %6.2f%s  (target: every key < 10 ms)\n", r.worst,
                        worstRatio, r.painted ? "" : "  NOT ALL PAINTED");
            std::printf("    slowest key: %s\n", r.worstKey.c_str());
            if (!isPeer && kind.name.find("one 5 MB") != std::string::npos) {
                // The line's full highlight, for scale.
                MemoText m;
                m.setHighlighter(&h);
                m.loadFromBytes(kind.text);
                QElapsedTimer ft;
                ft.start();
                m.prepareAll();
                const double full = double(ft.nsecsElapsed()) / 1e6;
                std::printf("    then '{' %.2f ms and the rest of the line after it %.1f ms; a quote %.2f ms and the rest"
                            " %.1f ms (the line's full highlight %.1f ms)\n",
                            r.braceKey, r.braceRest, r.quoteKey, r.quoteRest, full);
            }
            std::printf("    Enter in the middle %.2f ms (slowest %.2f), Backspace joining the line again %.2f ms"
                        " (slowest %.2f); longest stall in idle work %.2f ms\n",
                        r.enter, r.enterWorst, r.join, r.joinWorst, r.idleStall);
            std::printf("    the same right after typing a quote: Enter %.2f ms (slowest %.2f), join %.2f ms"
                        " (slowest %.2f)\n",
                        r.busyEnter, r.busyEnterWorst, r.busyJoin, r.busyJoinWorst);
            std::fflush(stdout);
        }
    }
    return 0;
}
