#pragma once
// The catalogue's files and the operations on them that need no window:
// locking the folder, opening (with recovery), loading and saving the list,
// appending records, creating and compacting the data file.
#include "glyra/fileio.h"
#include "glyra/lists.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace glyra {

class TGlyraPicture;

inline constexpr char kListFileName[] = "glyra.lst";
inline constexpr char kDataFileName[] = "glyra.dat";
inline constexpr char kSettingsFileName[] = "glyra.ini";
// Names the new pair while a compaction replaces the old one
// (docs/catalogue-files.md, "Compaction").
inline constexpr char kCommitFileName[] = "glyra.cmt";

inline constexpr char kCatalogueInUse[] = "the catalogue in %s is in use by another program";
inline constexpr char kDataFileMissing[] = "glyra.dat is missing; %d items cannot be shown";

// Another program holds the catalogue folder's lock.
class ECatalogueInUse : public toolbox::Exception {
public:
    using Exception::Exception;
};

// The catalogue cannot take new records: glyra.dat is missing while items
// name records in it (the text is DataFileProblem()), or a commit record
// that we did not write stops the opening.
class EDamagedCatalogue : public toolbox::Exception {
public:
    using Exception::Exception;
};

// A record that compaction would have to re-encode does not decode or check.
// Nothing was changed.
class EDamagedRecord : public toolbox::Exception {
public:
    EDamagedRecord(int topic, int item, std::string topicName, std::string itemName, std::string reason);
    int Topic, Item;                 // indexes in the catalogue
    std::string TopicName, ItemName; // Windows-1252 bytes
    std::string Reason;
};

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

using LockMode = FolderLock::Mode;
// How long a second program waits for the folder before giving up.
inline constexpr std::chrono::milliseconds kLockWait{3000};

// The steps of compaction, in order. Tests make a step fail (or end the
// process) through CatalogueFiles::FaultHook to show that no step loses data.
enum class CompactStep {
    CreateTemp,   // make the new data file beside the old one
    CopyRecord,   // check and copy one record (index: the item's number in catalogue order)
    FlushTemp,    // flush and close the new data file
    PrepareList,  // write and flush the new list under a temporary name
    WriteCommit,  // write the commit record naming both: from here the new pair wins
    ReplaceData,  // move the new data file to glyra.dat
    ReplaceList,  // move the new list to glyra.lst
    RemoveCommit, // the commit is complete
};

struct CompactOptions {
    // Leave out the items whose records are damaged instead of stopping.
    bool DropDamaged = false;
};

// An item that compaction left out (CompactOptions::DropDamaged).
struct DroppedItem {
    std::string TopicName, ItemName; // Windows-1252 bytes
    std::string Reason;
};

// What opening found to repair, and repaired.
struct RecoveryResult {
    bool FinishedCommit = false; // an interrupted compaction was completed
    int RemovedTempFiles = 0;    // leftovers of interrupted writes
};

class CatalogueFiles {
public:
    // The folder that holds the three files; a trailing "/" is added.
    explicit CatalogueFiles(const std::string &dataFolder);
    ~CatalogueFiles();

    const std::string &DataFolder() const { return m_folder; }
    // The files the catalogue is read from: glyra.lst and glyra.dat, or for
    // a reader that found a compaction's commit not yet completed, the new
    // files that the commit record names (a reader changes nothing).
    std::string ListFileName() const { return m_readList.empty() ? listPath() : m_readList; }
    std::string DataFileName() const { return m_readData.empty() ? dataPath() : m_readData; }
    std::string SettingsFileName() const { return m_folder + kSettingsFileName; }
    std::string CommitFileName() const { return m_folder + kCommitFileName; }

    // Takes the folder's lock, waiting up to `wait`; ECatalogueInUse
    // ("the catalogue in %s is in use by another program") when another
    // program keeps it. Held until Unlock or destruction. A writer (the
    // window, add, compact, import target) holds Exclusive for the whole
    // change; readers (list, check, export, an import source) Shared.
    void Lock(LockMode mode, std::chrono::milliseconds wait);
    void Lock(LockMode mode = LockMode::Exclusive) { Lock(mode, LockWait); }
    void Unlock() { m_lock.release(); }
    bool HoldsLock() const { return m_lock.held(); }

    // The start-up steps. Takes the lock in `mode` unless one is held (and
    // keeps it), runs Recover, loads the list when the list file exists, then
    // looks at the data file: a missing one is created when no item names a
    // record (Exclusive only); when items do name records the catalogue is
    // damaged (DataFileProblem) and nothing is created. Errors of LoadList
    // propagate after the data file step has run.
    LoadListResult Open(LockMode mode = LockMode::Exclusive);

    // Under the exclusive lock: completes an interrupted compaction (its
    // commit record names a complete pair) and removes leftover temporary
    // files of ours (named kTempFilePrefix...; nothing else is ever removed).
    // Under a shared lock nothing is changed: the files the commit record
    // names are read in place of the old ones. Every write runs it first.
    // A failed system call (other than "no such file") stops it with
    // EFileError, changing nothing more.
    RecoveryResult Recover();

    // "glyra.dat is missing; N items cannot be shown" after Open found the
    // data file missing with N items naming records; empty otherwise.
    std::string DataFileProblem() const;
    int UnreachableItems() const { return m_unreachableItems; }
    // The user's way out of DataFileProblem: drops the items that name
    // records, writes the list, then creates an empty data file. Returns the
    // items dropped.
    std::vector<DroppedItem> DropUnreachableItems();

    // Replaces Topics with the list file's content. A damaged file raises the
    // reader's error with the topics read so far in Topics (ListIncomplete set).
    LoadListResult LoadList();
    // Writes the list file atomically and clears ListChanged.
    void SaveList();
    // Appends the picture's record at the data file's real end, flushed, and
    // returns its offset. Refuses a picture that does not load as its kind
    // (EInvalidGraphic: "Bitmap image is not valid", ...), and with
    // EDamagedCatalogue while the data file is missing and items name records
    // in it.
    int32_t AppendPicture(const TGlyraPicture &picture);
    // Rebuilds the data file with the records of the current items only,
    // each decoded and checked before it is written again. A damaged record
    // stops it with EDamagedRecord unless options.DropDamaged, which leaves
    // such items out (removed from Topics) and returns them. The list naming
    // the new offsets is written with it. A failure before the commit record
    // leaves both old files and the items' offsets; after it the new pair is
    // the catalogue (completed now, or by the next Recover). Clears
    // DataChanged and ListChanged.
    // The new data file is written beside glyra.dat's final target when
    // glyra.dat is a symbolic link, and replaces that target: the link stays.
    // A read that fails (an I/O error) stops it, changing nothing.
    std::vector<DroppedItem> CompactDataFile(ProgressSink *progress = nullptr, const CompactOptions &options = {});
    // The size of the data file that the last compaction wrote.
    uint64_t CompactedSize() const { return m_compactedSize; }
    // Compacts when DataChanged, then writes the list when ListChanged (also
    // when compaction failed; its error then propagates).
    void SaveChanges(ProgressSink *progress = nullptr);

    // The list file's bytes for the current topics.
    std::string ListFileImage() const;

    TTopicList Topics;
    bool ListChanged = false;
    bool DataChanged = false;
    // The last LoadList stopped part-way through a damaged file.
    bool ListIncomplete = false;

    // How long Open and a write without a held lock wait for the folder.
    std::chrono::milliseconds LockWait = kLockWait;

    // Called before every compaction step; a test throws from it to fail that
    // step, or ends the process there.
    std::function<void(CompactStep step, int index)> FaultHook;

private:
    class WriteScope;
    void fault(CompactStep step, int index = 0) const
    {
        if (FaultHook)
            FaultHook(step, index);
    }
    std::string listPath() const { return m_folder + kListFileName; }
    std::string dataPath() const { return m_folder + kDataFileName; }
    // Where a temporary file named in a commit record lies.
    std::string tempPathBeside(const std::string &file, const std::string &name) const;
    bool needsRecovery() const;
    void readThroughCommit();
    RecoveryResult recoverLocked();
    void requireWritable() const;
    void checkDataFile();

    std::string m_folder;
    FolderLock m_lock;
    bool m_dataMissing = false;
    int m_unreachableItems = 0;
    uint64_t m_compactedSize = 0;
    std::string m_readList, m_readData;
};

} // namespace glyra
