#pragma once
// A search window with its settings in a temporary Windows directory, scripted
// dialogs, in-memory tool services and a clock that makes every search take
// exactly a quarter of a second.
#include "propfrm.h"
#include "srcxptform.h"

#include "toolbox/clock.h"
#include "toolbox/ide/memorytools.h"
#include "toolbox/testing.h"
#include "toolbox/ui/scripteddialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace trovix::testing {

// Records CreateModule calls, which the in-memory services do not tell apart from OpenFile.
class RecordingTools : public toolbox::ide::TMemoryToolServices {
public:
    std::vector<std::string> Created;
    bool CreateModule(const std::string &fileName, uint16_t flags) override
    {
        Created.push_back(fileName + (flags == (toolbox::ide::cmShowSource | toolbox::ide::cmExisting) ? "" : " ?"));
        return TMemoryToolServices::CreateModule(fileName, flags);
    }
};

class QuarterSecondClock : public toolbox::Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    uint32_t tickCount() const override { return Tick += 250; }
    mutable uint32_t Tick = 0;
};

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        Prop.reset();
        Form.reset();
    }

    TSourceExptFormEnv Env()
    {
        TSourceExptFormEnv env;
        env.ToolServices = &Tools;
        env.IdeVersion = 3;
        env.Dialogs = &Dialogs;
        env.WindowsDirectory = WinDir.path();
        env.SetShortcut = [this](uint16_t sc) { Shortcut = sc; };
        env.Shortcut = [this] { return Shortcut; };
        env.Clock = &Clock;
        return env;
    }
    TSourceExptForm &Create(bool withProperties = true)
    {
        Form = std::make_unique<TSourceExptForm>(nullptr, Env());
        if (withProperties)
            Prop = std::make_unique<TPropForm>(nullptr, *Form);
        return *Form;
    }
    // As the expert ends: the dialog first, then the window.
    void Destroy()
    {
        Prop.reset();
        Form.reset();
    }
    std::string Ini() const { return toolbox::testing::readAll(WinDir.file("trovix3.ini")); }
    void WriteIni(const std::string &text) const { toolbox::testing::writeAll(WinDir.file("trovix3.ini"), text); }

    // A source folder with files of our own.
    std::string Source(const std::string &name, const std::string &text)
    {
        std::filesystem::create_directories(Src.path() + "/" + std::filesystem::path(name).parent_path().string());
        toolbox::testing::writeAll(Src.file(name), text);
        return Src.file(name);
    }

    // Starts a search with the window's fields and waits for SearchDone.
    bool RunSearch(const QString &text, const QString &spec, int timeoutMs = 10000)
    {
        Form->cbText->setEditText(text);
        Form->cbFileList->setEditText(spec);
        Form->SearchBtnClick();
        return WaitIdle(timeoutMs);
    }
    bool WaitIdle(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (Form && Form->IsSearching() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return !(Form && Form->IsSearching());
    }
    // The tree as text: file nodes, and "  " + line nodes.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> out;
        const QAbstractItemModel *m = Form->ResultModel();
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex f = m->index(r, 0);
            out.push_back(f.data().toString().toStdString());
            for (int c = 0; c < m->rowCount(f); ++c)
                out.push_back("  " + m->index(c, 0, f).data().toString().toStdString());
        }
        return out;
    }

    toolbox::testing::TempDir WinDir, Src;
    toolbox::ui::ScriptedDialogs Dialogs;
    RecordingTools Tools;
    QuarterSecondClock Clock;
    uint16_t Shortcut = 32882;
    std::unique_ptr<TSourceExptForm> Form;
    std::unique_ptr<TPropForm> Prop;
};

} // namespace trovix::testing
