#pragma once
// The tool services idehost offers its experts, over its real windows. Reads
// (current file, modules, editors, readers, views' positions, project units)
// work from any thread through THostFiles; what changes windows runs in the
// main thread, posted there when another thread asks.
#include "editbuffer.h"
#include "menuintf.h"

#include "toolbox/ide/toolsapi.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace idehost {

// What the services ask of the IDE's windows; main thread only.
class THostWindows {
public:
    virtual ~THostWindows() = default;
    virtual QWidget *MainWindow() = 0;
    virtual bool OpenSourceFile(const std::string &fileName) = 0; // shows its page
    virtual void ShowSourcePage(const std::string &fileName) = 0;
    virtual void SetEditPos(const std::string &fileName, int index, toolbox::ide::TEditPos pos) = 0;
};

class THostToolServices : public toolbox::ide::TIToolServices {
public:
    THostToolServices(THostFiles &files, THostMenu &menu, THostWindows &windows, QObject *mainThreadContext);

    QWidget *GetParentHandle() override;
    std::shared_ptr<toolbox::ide::TIMainMenuIntf> GetMainMenu() override;
    std::string GetCurrentFile() override;
    std::shared_ptr<toolbox::ide::TIModuleInterface> GetModuleInterface(const std::string &fileName) override;
    bool IsFileOpen(const std::string &fileName) override;
    bool OpenFile(const std::string &fileName) override;
    bool CreateModule(const std::string &fileName, uint16_t flags) override;
    bool EnumProjectUnits(const TProjectEnumProc &proc) override;

    // Runs f in the main thread: at once there, else posted.
    void InMainThread(std::function<void()> f);
    THostWindows &Windows() { return HostWindows; }

private:
    THostFiles &Files;
    THostMenu &Menu;
    THostWindows &HostWindows;
    QPointer<QObject> Context;
};

} // namespace idehost
