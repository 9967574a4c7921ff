/*
 * Adapts idehost's open files and windows to the toolbox IDE tool-services interfaces that experts
 * call. A module wraps one file's shared buffer and hands out editors. An editor gives at most one
 * view, plus readers over the text taken when each reader is made. Queries go straight to
 * THostFiles, THostMenu and THostWindows. Every window change, from the services, a view or a
 * module, passes through InMainThread, which runs it at once on the application thread and
 * otherwise queues it on the context object.
 */
#include "toolservices.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstring>

using namespace toolbox::ide;

namespace idehost {

namespace {

// Reads the one version of the document it was created with.
class HostReader : public TIEditReader {
public:
    explicit HostReader(TEditBuffer::Text text) : Text(std::move(text)) {}
    int GetText(int position, char *buffer, int count) override
    {
        // Returns 0 for no text, a negative position, a non-positive count, or a position at or
        // past the end. A caller reading in chunks stops on 0.
        if (!Text || position < 0 || count <= 0 || size_t(position) >= Text->size())
            return 0;
        // Copies what is left, capped at count. With 10 bytes, position 8 and count 5, n is 2 and
        // 2 is returned.
        const size_t n = std::min(Text->size() - size_t(position), size_t(count));
        std::memcpy(buffer, Text->data() + position, n);
        return int(n);
    }

private:
    const TEditBuffer::Text Text;
};

class HostView : public TIEditView {
public:
    HostView(THostToolServices &s, std::shared_ptr<TEditBuffer> b) : Services(s), Buffer(std::move(b)) {}
    TEditPos GetPos(int index) override { return Buffer->GetPos(index); }
    void SetPos(int index, TEditPos pos) override
    {
        // The lambda holds the file name by value and the services by pointer, not this view or
        // its buffer. The posted call therefore needs only the services to outlive it.
        const std::string name = Buffer->FileName;
        THostToolServices *s = &Services;
        Services.InMainThread([s, name, index, pos] { s->Windows().SetEditPos(name, index, pos); });
    }

private:
    THostToolServices &Services;
    std::shared_ptr<TEditBuffer> Buffer;
};

class HostEditor : public TIEditorInterface {
public:
    HostEditor(THostToolServices &s, std::shared_ptr<TEditBuffer> b) : Services(s), Buffer(std::move(b)) {}
    // One view per open file; none once it is closed.
    int GetViewCount() override { return Buffer->Open() ? 1 : 0; }
    std::shared_ptr<TIEditView> GetView(int index) override
    {
        if (index != 0 || !Buffer->Open())
            return nullptr;
        // Each call makes a new view over the same shared buffer.
        return std::make_shared<HostView>(Services, Buffer);
    }
    // Each reader gets the text Snapshot() returns at this call.
    std::shared_ptr<TIEditReader> CreateReader() override { return std::make_shared<HostReader>(Buffer->Snapshot()); }

private:
    THostToolServices &Services;
    std::shared_ptr<TEditBuffer> Buffer;
};

class HostModule : public TIModuleInterface {
public:
    HostModule(THostToolServices &s, std::shared_ptr<TEditBuffer> b) : Services(s), Buffer(std::move(b)) {}
    std::shared_ptr<TIEditorInterface> GetEditorInterface() override
    {
        return std::make_shared<HostEditor>(Services, Buffer);
    }
    bool ShowSource() override
    {
        const std::string name = Buffer->FileName;
        THostToolServices *s = &Services;
        Services.InMainThread([s, name] { s->Windows().ShowSourcePage(name); });
        // Reports true as soon as the request is run or queued.
        return true;
    }

private:
    THostToolServices &Services;
    std::shared_ptr<TEditBuffer> Buffer;
};

} // namespace

THostToolServices::THostToolServices(THostFiles &files, THostMenu &menu, THostWindows &windows,
                                     QObject *mainThreadContext)
    : Files(files), Menu(menu), HostWindows(windows), Context(mainThreadContext)
{
}

QWidget *THostToolServices::GetParentHandle() { return HostWindows.MainWindow(); }

std::shared_ptr<TIMainMenuIntf> THostToolServices::GetMainMenu()
{
    // Null when there is no menu bar.
    return Menu.MenuBar() ? Menu.MainMenu() : nullptr;
}

std::string THostToolServices::GetCurrentFile() { return Files.CurrentFile(); }

std::shared_ptr<TIModuleInterface> THostToolServices::GetModuleInterface(const std::string &fileName)
{
    auto buffer = Files.Find(fileName);
    // Null for a file THostFiles does not find; otherwise a new module for each call.
    return buffer ? std::make_shared<HostModule>(*this, buffer) : nullptr;
}

bool THostToolServices::IsFileOpen(const std::string &fileName) { return Files.Find(fileName) != nullptr; }

bool THostToolServices::OpenFile(const std::string &fileName)
{
    const std::string name = THostFiles::Normalise(fileName);
    // The name is captured already normalised. True is returned without waiting for the window or
    // looking at what OpenSourceFile returns.
    InMainThread([this, name] { HostWindows.OpenSourceFile(name); });
    return true;
}

bool THostToolServices::CreateModule(const std::string &fileName, uint16_t flags)
{
    // The expert asks for existing files only; a new module is not offered.
    if (!(flags & cmExisting))
        return false;
    // With cmExisting set, this behaves exactly as OpenFile.
    return OpenFile(fileName);
}

bool THostToolServices::EnumProjectUnits(const TProjectEnumProc &proc)
{
    // A copy: the callback may call the services again.
    for (const THostFiles::Unit &u : Files.Units())
        if (!proc(u.FileName, u.UnitName, u.FormName))
            break;
    // True whether the units ran out or proc stopped the walk by returning false.
    return true;
}

void THostToolServices::InMainThread(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application object, or on any other thread, f is not run here.
    if (app && QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    // The queued call runs in the context object's thread. The QPointer becomes null once that
    // object is deleted, and f is then dropped unrun.
    if (QObject *context = Context.data())
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

} // namespace idehost
