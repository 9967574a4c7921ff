#pragma once
// The catalogue's files and the operations on them that need no window:
// loading and saving the list, creating and compacting the data file.
#include "core/lists.h"

#include <functional>
#include <string>

namespace glyra {

inline constexpr char kListFileName[] = "glyra.lst";
inline constexpr char kDataFileName[] = "glyra.dat";
inline constexpr char kSettingsFileName[] = "glyra.ini";

// Receives the progress of a long loop (compaction). Finish is called also
// when the loop ends with an error.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void Start(int maximum) = 0;
    // One item done; a window lets pending messages run here.
    virtual void Advance() = 0;
    virtual void Finish() = 0;
};

enum class LoadListResult {
    Loaded,
    Missing,      // no list file: the catalogue is empty
    BadSignature, // not a list file: the catalogue is empty, the file untouched
};

// The steps of compaction, in order. Tests make a step fail through
// CatalogueFiles::FaultHook to show that no step loses data.
enum class CompactStep {
    CreateTemp,   // make the new data file beside the old one
    CopyRecord,   // copy one record (index: the item's number in catalogue order)
    FlushTemp,    // flush and close the new data file
    PrepareList,  // write and flush the new list under a temporary name
    KeepBackup,   // keep the old data file under a second name
    ReplaceData,  // move the new data file to glyra.dat
    ReplaceList,  // move the new list to glyra.lst
    RemoveBackup, // drop the old data file
};

class CatalogueFiles {
public:
    // The folder that holds the three files; a trailing "/" is added.
    explicit CatalogueFiles(const std::string &dataFolder);

    const std::string &DataFolder() const { return m_folder; }
    std::string ListFileName() const { return m_folder + kListFileName; }
    std::string DataFileName() const { return m_folder + kDataFileName; }
    std::string SettingsFileName() const { return m_folder + kSettingsFileName; }

    // The start-up steps: LoadList when the list file exists, then
    // CreateDataFile when the data file is missing. Errors of LoadList
    // propagate after the data file step has run.
    LoadListResult Open();

    // Replaces Topics with the list file's content. A damaged file raises the
    // reader's error with the topics read so far in Topics (ListIncomplete set).
    LoadListResult LoadList();
    // Writes the list file atomically and clears ListChanged.
    void SaveList();
    // Rebuilds the data file with the records of the current items only.
    // The new data file and the list naming its offsets replace the old pair
    // only when both are complete on disk; on any error both old files stay as
    // they were and the items keep their offsets. Clears DataChanged and
    // ListChanged (the list file is written as part of it).
    void CompactDataFile(ProgressSink *progress = nullptr);
    // Compacts when DataChanged, then writes the list when ListChanged.
    void SaveChanges(ProgressSink *progress = nullptr);

    // The list file's bytes for the current topics.
    std::string ListFileImage() const;

    TTopicList Topics;
    bool ListChanged = false;
    bool DataChanged = false;
    // The last LoadList stopped part-way through a damaged file.
    bool ListIncomplete = false;

    // Called before every compaction step; a test throws from it to fail that step.
    std::function<void(CompactStep step, int index)> FaultHook;

private:
    void fault(CompactStep step, int index = 0) const
    {
        if (FaultHook)
            FaultHook(step, index);
    }

    std::string m_folder;
};

} // namespace glyra
