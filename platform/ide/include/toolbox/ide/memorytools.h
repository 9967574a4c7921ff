#pragma once
// Tool services kept in memory: open editor buffers, a current file and a
// project's units. Used by tests until the stand-in IDE exists; thread-safe.
#include "toolbox/ide/toolsapi.h"

#include <map>
#include <mutex>
#include <vector>

namespace toolbox::ide {

class TMemoryToolServices : public TIToolServices {
public:
    struct ProjectUnit {
        std::string FileName, UnitName, FormName;
    };

    // Opens (or replaces) an editor buffer. viewCount 0 gives a module whose
    // editor has no view; withEditor false a module without an editor.
    void OpenBuffer(const std::string &fileName, const std::string &text, int viewCount = 1,
                    bool withEditor = true);
    void CloseBuffer(const std::string &fileName);
    void SetCurrentFile(const std::string &fileName);
    void AddProjectUnit(const std::string &fileName, const std::string &unitName,
                        const std::string &formName = {});
    // A file that IsFileOpen reports open but for which no module is given.
    void MarkOpenWithoutModule(const std::string &fileName);

    std::string BufferText(const std::string &fileName) const;
    TEditPos Pos(const std::string &fileName, int index) const;
    std::vector<std::string> OpenedFiles() const; // names passed to OpenFile/CreateModule, in order
    int GetTextCalls() const;

    std::string GetCurrentFile() override;
    std::shared_ptr<TIModuleInterface> GetModuleInterface(const std::string &fileName) override;
    bool IsFileOpen(const std::string &fileName) override;
    bool OpenFile(const std::string &fileName) override;
    bool CreateModule(const std::string &fileName, uint16_t flags) override;
    bool EnumProjectUnits(const TProjectEnumProc &proc) override;

private:
    struct Buffer {
        std::string Text;
        int ViewCount = 1;
        bool WithEditor = true;
        bool WithModule = true;
        TEditPos Positions[2];
    };
    friend class MemoryModule;
    friend class MemoryEditor;
    friend class MemoryReader;
    friend class MemoryView;

    mutable std::mutex Mutex;
    std::map<std::string, Buffer> Buffers;
    std::string CurrentFile;
    std::vector<ProjectUnit> Units;
    std::vector<std::string> Opened;
    int TextCalls = 0;
};

} // namespace toolbox::ide
