/*
 * Provides a googletest fixture that builds a TfrmEditor in a temporary folder, wired to scripted
 * dialogs, a fixed clock, locale formats and an ini file in that folder. Tests call open() to
 * create and show the window, then drive it with helpers that load text without marking it
 * modified, place the caret, type keys and read the status panels. destroy() closes a visible
 * window before deleting it, while TearDown clears the modified flag first so that deleting the
 * window asks nothing unscripted. lastMessage and count read back the record of dialogs the window
 * raised.
 */
#pragma once
// A window in a temporary folder with scripted dialogs and a fixed clock.
#include "sdimain.h"

#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <gtest/gtest.h>

#include <memory>

// Readable failure output for Qt strings.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
// The list prints as braces around quoted items, so a difference in order is easy to see.
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '{';
    for (const QString &s : l)
        *os << " \"" << s.toStdString() << '"';
    *os << " }";
}

namespace tessaro::test {

using namespace toolbox::ui;
using toolbox::pmoAutoIndent;
using toolbox::pmoDiscardTrailingSpaces;
using toolbox::testing::readAll;
using toolbox::testing::writeAll;

class FixedClock : public toolbox::Clock {
public:
    std::chrono::system_clock::time_point time{};
    std::chrono::system_clock::time_point now() const override { return time; }
    // Ticks are always 0, and now() returns only what setLocal last stored, so any shown time is
    // fixed.
    uint32_t tickCount() const override { return 0; }
    void setLocal(const QDateTime &local)
    {
        // The local date-time is stored as its milliseconds since the epoch.
        time = std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    }
};

class EditorTest : public ::testing::Test {
protected:
    toolbox::testing::TempDir dir;
    ScriptedDialogs dialogs;
    FixedClock clock;
    LocaleFormats locale;
    std::unique_ptr<TfrmEditor> w;

    QString path(const char *name) const { return QString::fromStdString(dir.file(name)); }
    QString ini() const { return path("tessaro.ini"); }

    // args reach the window as its command-line arguments, and processEvents handles the show
    // before the test inspects the window.
    TfrmEditor &open(const QStringList &args = {})
    {
        TfrmEditor::Services s;
        s.dialogs = &dialogs;
        s.clock = &clock;
        s.locale = locale;
        s.iniFileName = ini();
        w = std::make_unique<TfrmEditor>(s, args);
        w->show();
        QApplication::processEvents();
        return *w;
    }
    // Destroys the window as the program's end does (after a close that went through).
    void destroy()
    {
        if (w && w->isVisible())
            w->close();
        w.reset();
    }
    void TearDown() override
    {
        // A test may leave a modified document: the close must not ask anything unscripted.
        if (w) {
            w->pmmoEditor->setModified(false);
            w.reset();
        }
    }

    toolbox::TPlusMemo &memo() { return *w->pmmoEditor; }
    QString text() const { return toolbox::ansiToQString(w->pmmoEditor->memoText().saveToBytes(false)); }
    void type(const QString &text) { QTest::keyClicks(w->pmmoEditor, text); }
    void setText(const std::string &bytes)
    {
        memo().loadFromBytes(bytes);
        // Clearing the flag after loading keeps the load from counting as an edit.
        memo().setModified(false);
    }
    void setCaret(int64_t offset) { w->pmmoEditor->setSelection(offset, offset); }
    QString panel(int i) const { return w->panels[i]->text(); }
    std::string fileBytes(const QString &p) const { return readAll(p.toStdString()); }
    QString lastMessage() const
    {
        // Walks the record newest first and returns the latest message's text, or an empty string
        // when no message was shown.
        for (auto it = dialogs.asked().rbegin(); it != dialogs.asked().rend(); ++it)
            if (it->kind == ScriptedDialogs::Kind::Message)
                return it->message.text;
        return QString();
    }
    int count(ScriptedDialogs::Kind kind) const
    {
        int n = 0;
        for (const auto &a : dialogs.asked())
            n += a.kind == kind;
        return n;
    }
    // Tries to close the window; true when it closed.
    bool tryClose()
    {
        // close() returns false when the window refuses to close.
        const bool closed = w->close();
        QApplication::processEvents();
        return closed;
    }
};

} // namespace tessaro::test
