#pragma once
// The IDE's tool interfaces as the expert uses them. Interfaces are handed out
// as shared pointers: dropping the pointer is the release, so every interface
// obtained is released on every path, exceptions included.
//
// The search thread calls the file and editor operations from its own thread
// while the IDE's main thread runs, so implementations must be thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace toolbox::ide {

// Caret or scroll position in an editor view; both 1-based.
struct TEditPos {
    int16_t Col = 1;
    int32_t Line = 1;
};

class TIEditReader {
public:
    virtual ~TIEditReader() = default;
    // Copies up to count characters from the 0-based offset into buffer and
    // returns how many it copied.
    virtual int GetText(int position, char *buffer, int count) = 0;
};

class TIEditView {
public:
    virtual ~TIEditView() = default;
    virtual TEditPos GetPos(int index) = 0;
    // Index 1 scrolls the position to the top, 0 places the caret.
    virtual void SetPos(int index, TEditPos pos) = 0;
};

class TIEditorInterface {
public:
    virtual ~TIEditorInterface() = default;
    virtual int GetViewCount() = 0;
    virtual std::shared_ptr<TIEditView> GetView(int index) = 0;
    virtual std::shared_ptr<TIEditReader> CreateReader() = 0;
};

class TIModuleInterface {
public:
    virtual ~TIModuleInterface() = default;
    virtual std::shared_ptr<TIEditorInterface> GetEditorInterface() = 0;
    virtual bool ShowSource() = 0;
};

// Create-module flags used by the expert.
enum TCreateModuleFlag : uint16_t { cmShowSource = 0x0002, cmExisting = 0x0200 };

class TIToolServices {
public:
    // One call per unit of the current project; returning false ends the walk.
    using TProjectEnumProc = std::function<bool(const std::string &fileName, const std::string &unitName,
                                                const std::string &formName)>;

    virtual ~TIToolServices() = default;
    virtual std::string GetCurrentFile() = 0;
    virtual std::shared_ptr<TIModuleInterface> GetModuleInterface(const std::string &fileName) = 0;
    virtual bool IsFileOpen(const std::string &fileName) = 0;
    virtual bool OpenFile(const std::string &fileName) = 0;
    virtual bool CreateModule(const std::string &fileName, uint16_t flags) = 0;
    virtual bool EnumProjectUnits(const TProjectEnumProc &proc) = 0;
};

} // namespace toolbox::ide
