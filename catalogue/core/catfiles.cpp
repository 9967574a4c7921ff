#include "glyra/catfiles.h"

#include "glyra/datafile.h"
#include "glyra/picture.h"
#include "toolbox/paths.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace glyra {

namespace {

constexpr char kCommitSignature[] = "GYC1";

// Finish is owed to the sink on every way out of the loop.
class ProgressScope {
public:
    ProgressScope(ProgressSink *sink, int maximum) : m_sink(sink)
    {
        if (m_sink)
            m_sink->Start(maximum);
    }
    ~ProgressScope() { finish(); }
    void advance()
    {
        if (m_sink)
            m_sink->Advance();
    }
    void finish()
    {
        if (m_sink)
            std::exchange(m_sink, nullptr)->Finish();
    }

private:
    ProgressSink *m_sink;
};

// Removes a file when the scope ends, unless released.
class FileRemover {
public:
    explicit FileRemover(std::string path = {}) : m_path(std::move(path)) {}
    ~FileRemover()
    {
        if (!m_path.empty())
            systemCalls().unlink(m_path.c_str());
    }
    void reset(std::string path) { m_path = std::move(path); }
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// "glyXXXX.tmp": the temporary names of earlier versions. Such a file is
// taken as ours only where a commit record names it; it is never removed as
// a leftover, since a person may well have chosen the name.
bool isEarlierTempName(std::string_view name)
{
    if (name.size() != 11 || !name.starts_with("gly") || !name.ends_with(".tmp"))
        return false;
    for (size_t i = 3; i < 7; ++i)
        if (!isHexDigit(name[i]))
            return false;
    return true;
}

struct CommitRecord {
    std::string dataTemp, listTemp; // bare names (see tempPathBeside)
};

std::string commitImage(const CommitRecord &commit)
{
    return std::string(kCommitSignature) + "\n" + commit.dataTemp + "\n" + commit.listTemp + "\n";
}

// The record is written atomically, so anything else than its exact shape was
// not written by us; names are checked so that the file cannot send a rename
// outside the folder.
CommitRecord parseCommit(const std::string &text, const std::string &path)
{
    CommitRecord commit;
    const std::string head = std::string(kCommitSignature) + "\n";
    bool ok = text.starts_with(head);
    if (ok) {
        const size_t a = head.size();
        const size_t b = text.find('\n', a);
        const size_t c = b == std::string::npos ? b : text.find('\n', b + 1);
        ok = c != std::string::npos && c + 1 == text.size();
        if (ok) {
            commit.dataTemp = text.substr(a, b - a);
            commit.listTemp = text.substr(b + 1, c - b - 1);
            for (const std::string &name : {commit.dataTemp, commit.listTemp})
                ok = ok && (isOurTempFileName(name) || isEarlierTempName(name));
        }
    }
    if (!ok)
        throw EDamagedCatalogue(toolbox::format("%s is damaged; the catalogue was left as it is", path.c_str()));
    return commit;
}

std::string readSmallFile(const std::string &path)
{
    InputFile file(path);
    if (file.size() > 4096)
        return {};
    std::string data(file.size(), '\0');
    file.readAt(0, data.data(), data.size());
    return data;
}

// Our leftovers: only names that no person would choose.
std::vector<std::string> leftoverTempFiles(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (isOurTempFileName(name))
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// True when the commit record exists; a failed look is no "no".
bool commitRecordExists(const std::string &path)
{
    struct stat st;
    if (systemCalls().lstat(path.c_str(), &st) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    throw EFileError(toolbox::format("Cannot examine file %s: %s", path.c_str(), systemMessage(errno).c_str()));
}

} // namespace

EDamagedRecord::EDamagedRecord(int topic, int item, std::string topicName, std::string itemName, std::string reason)
    : Exception(toolbox::format("Cannot compact: the picture \"%s\" in topic \"%s\" is damaged (%s); nothing was "
                                "changed",
                                itemName.c_str(), topicName.c_str(), reason.c_str())),
      Topic(topic), Item(item), TopicName(std::move(topicName)), ItemName(std::move(itemName)),
      Reason(std::move(reason))
{
}

// Every write runs under the exclusive lock: the one held since Open, or one
// taken for the write alone. Anything left by an interrupted compaction is
// finished first, so no write lands beside a half-done commit.
class CatalogueFiles::WriteScope {
public:
    explicit WriteScope(CatalogueFiles &files) : m_files(files)
    {
        if (!files.HoldsLock()) {
            files.Lock(LockMode::Exclusive);
            m_taken = true;
        } else if (files.m_lock.mode() != LockMode::Exclusive) {
            throw std::logic_error("a catalogue opened for reading is written");
        }
        try {
            if (files.needsRecovery())
                files.recoverLocked();
        } catch (...) {
            release();
            throw;
        }
    }
    ~WriteScope() { release(); }

private:
    void release()
    {
        if (std::exchange(m_taken, false))
            m_files.Unlock();
    }
    CatalogueFiles &m_files;
    bool m_taken = false;
};

CatalogueFiles::CatalogueFiles(const std::string &dataFolder) : m_folder(dataFolder)
{
    if (m_folder.empty() || m_folder.back() != '/')
        m_folder += '/';
}

CatalogueFiles::~CatalogueFiles() = default;

void CatalogueFiles::Lock(LockMode mode, std::chrono::milliseconds wait)
{
    if (!m_lock.acquire(m_folder, mode, wait)) {
        std::string shown = m_folder.size() > 1 ? m_folder.substr(0, m_folder.size() - 1) : m_folder;
        throw ECatalogueInUse(toolbox::format(kCatalogueInUse, shown.c_str()));
    }
}

std::string CatalogueFiles::tempPathBeside(const std::string &file, const std::string &name) const
{
    // Earlier versions made their files in the catalogue's folder; ours lie
    // beside the final target of a linked file, so that the rename replaces
    // the target and leaves the link.
    if (isEarlierTempName(name))
        return m_folder + name;
    return folderOf(resolveLinks(file)) + "/" + name;
}

bool CatalogueFiles::needsRecovery() const
{
    return commitRecordExists(CommitFileName()) || !leftoverTempFiles(m_folder).empty();
}

RecoveryResult CatalogueFiles::Recover()
{
    if (!HoldsLock())
        throw std::logic_error("the catalogue is not locked");
    if (m_lock.mode() == LockMode::Exclusive)
        return needsRecovery() ? recoverLocked() : RecoveryResult{};
    readThroughCommit();
    return {};
}

void CatalogueFiles::readThroughCommit()
{
    m_readList.clear();
    m_readData.clear();
    const std::string commitFile = CommitFileName();
    if (!commitRecordExists(commitFile))
        return;
    // Both files named were complete and flushed before the record was
    // written; each that is not yet renamed is the catalogue's file.
    const CommitRecord commit = parseCommit(readSmallFile(commitFile), commitFile);
    if (const std::string data = tempPathBeside(dataPath(), commit.dataTemp); regularFileExists(data))
        m_readData = data;
    if (const std::string list = tempPathBeside(listPath(), commit.listTemp); regularFileExists(list))
        m_readList = list;
}

RecoveryResult CatalogueFiles::recoverLocked()
{
    RecoveryResult result;
    m_readList.clear();
    m_readData.clear();
    const std::string commitFile = CommitFileName();
    if (commitRecordExists(commitFile)) {
        // Both files named were complete and flushed before the record was
        // written: whatever of the two renames is still to do is done now.
        // Every look that fails stops here: "not there" must be certain.
        const CommitRecord commit = parseCommit(readSmallFile(commitFile), commitFile);
        const std::string data = tempPathBeside(dataPath(), commit.dataTemp);
        const std::string list = tempPathBeside(listPath(), commit.listTemp);
        const bool dataPending = regularFileExists(data), listPending = regularFileExists(list);
        if (dataPending)
            replaceFile(data, resolveLinks(dataPath()));
        if (listPending)
            replaceFile(list, resolveLinks(listPath()));
        removeFile(commitFile);
        syncFolderOf(commitFile);
        result.FinishedCommit = true;
    }
    // Under the exclusive lock no writer of ours is running: these are left
    // from one that was interrupted. A file that will not go is no harm.
    for (const std::string &name : leftoverTempFiles(m_folder))
        if (systemCalls().unlink((m_folder + name).c_str()) == 0)
            ++result.RemovedTempFiles;
    return result;
}

LoadListResult CatalogueFiles::Open(LockMode mode)
{
    if (!HoldsLock())
        Lock(mode);
    Recover();
    LoadListResult result = LoadListResult::Missing;
    std::exception_ptr listError;
    if (regularFileExists(ListFileName())) {
        try {
            result = LoadList();
        } catch (...) {
            listError = std::current_exception();
        }
    }
    checkDataFile();
    if (listError)
        std::rethrow_exception(listError);
    return result;
}

void CatalogueFiles::checkDataFile()
{
    m_dataMissing = !regularFileExists(DataFileName());
    m_unreachableItems = 0;
    if (!m_dataMissing)
        return;
    for (int t = 0; t < Topics.Count(); ++t)
        for (int i = 0; i < Topics.Topics(t)->Items.Count(); ++i)
            if (Topics.Bmp(t, i)->Offset != 0)
                ++m_unreachableItems;
    // A new data file would hand out the offsets those items still name.
    if (m_unreachableItems == 0 && m_lock.mode() == LockMode::Exclusive) {
        CreateDataFile(DataFileName());
        m_dataMissing = false;
    }
}

std::string CatalogueFiles::DataFileProblem() const
{
    if (!m_dataMissing || m_unreachableItems == 0)
        return {};
    return toolbox::format(kDataFileMissing, m_unreachableItems);
}

void CatalogueFiles::requireWritable() const
{
    const std::string problem = DataFileProblem();
    if (!problem.empty())
        throw EDamagedCatalogue(problem);
}

std::vector<DroppedItem> CatalogueFiles::DropUnreachableItems()
{
    WriteScope scope(*this);
    std::vector<DroppedItem> dropped;
    if (DataFileProblem().empty())
        return dropped;
    for (int t = 0; t < Topics.Count(); ++t) {
        TTopic *topic = Topics.Topics(t);
        for (int i = 0; i < topic->Items.Count(); ++i)
            if (topic->Items.Items(i)->Offset != 0)
                dropped.push_back({topic->Name, topic->Items.Items(i)->Name, "glyra.dat is missing"});
        for (int i = topic->Items.Count() - 1; i >= 0; --i)
            if (topic->Items.Items(i)->Offset != 0)
                topic->DeleteBmp(i);
    }
    // The list stops naming the old records before a new file can reuse
    // their offsets.
    SaveList();
    CreateDataFile(DataFileName());
    m_dataMissing = false;
    m_unreachableItems = 0;
    return dropped;
}

LoadListResult CatalogueFiles::LoadList()
{
    InputFile file(ListFileName());
    std::string data(file.size(), '\0');
    file.readAt(0, data.data(), data.size());
    Topics.Clear();
    ListIncomplete = false;
    if (data.size() < 4 || std::memcmp(data.data(), kListFileSignature, 4) != 0)
        return LoadListResult::BadSignature;
    ListReader reader(data, 4);
    try {
        Topics.ReadData(reader);
    } catch (...) {
        ListIncomplete = true;
        throw;
    }
    return LoadListResult::Loaded;
}

std::string CatalogueFiles::ListFileImage() const
{
    std::string out = kListFileSignature;
    ListWriter writer(out);
    Topics.WriteData(writer);
    return out;
}

void CatalogueFiles::SaveList()
{
    WriteScope scope(*this);
    replaceFileContents(listPath(), ListFileImage());
    ListChanged = false;
    ListIncomplete = false;
}

int32_t CatalogueFiles::AppendPicture(const TGlyraPicture &picture)
{
    // Only pictures that the windows can draw get in.
    CheckPictureData(picture.Kind(), picture.Data());
    WriteScope scope(*this);
    requireWritable();
    if (!regularFileExists(dataPath())) {
        // Gone since the opening: created anew only when no item names a
        // record in it.
        checkDataFile();
        requireWritable();
    }
    return AppendRecord(dataPath(), picture.Kind(), picture.Data());
}

std::vector<DroppedItem> CatalogueFiles::CompactDataFile(ProgressSink *progress, const CompactOptions &options)
{
    WriteScope scope(*this);
    requireWritable();
    const std::string dataFile = dataPath();
    // A linked file is replaced at its target, from beside it: the link stays.
    const std::string dataTarget = resolveLinks(dataFile);
    const std::string listTarget = resolveLinks(listPath());
    // Per item in catalogue order: its new offset, or -1 when it is dropped.
    std::vector<int32_t> newOffsets;
    std::vector<DroppedItem> dropped;
    FileRemover removeDataTemp, removeListTemp;
    std::string dataTemp, listTemp;
    uint64_t newSize = 0;
    {
        ProgressScope progressScope(progress, Topics.TotalBmpCount());
        fault(CompactStep::CreateTemp);
        OutputFile out = OutputFile::CreateTemporary(folderOf(dataTarget));
        dataTemp = out.path();
        removeDataTemp.reset(dataTemp);
        out.copyModeAndOwnerFrom(dataTarget);
        out.append(kDataFileSignature);

        std::unique_ptr<DataFileReader> reader;
        int index = 0;
        for (int t = 0; t < Topics.Count(); ++t) {
            const TTopic *topic = Topics.Topics(t);
            for (int i = 0; i < topic->Items.Count(); ++i, ++index) {
                const TBmp *bmp = topic->Items.Items(i);
                if (bmp->Offset == 0) {
                    newOffsets.push_back(0);
                    progressScope.advance();
                    continue;
                }
                fault(CompactStep::CopyRecord, index);
                if (!reader)
                    reader = std::make_unique<DataFileReader>(dataFile);
                // Encoding a record that does not decode soundly would turn
                // its damage into a record that looks sound.
                const CheckedRecord checked = ReadCheckedRecord(*reader, bmp->Offset);
                if (!checked.problems.empty()) {
                    std::string reason;
                    for (const std::string &p : checked.problems)
                        reason += (reason.empty() ? "" : "; ") + p;
                    if (!options.DropDamaged)
                        throw EDamagedRecord(t, i, topic->Name, bmp->Name, reason);
                    dropped.push_back({topic->Name, bmp->Name, reason});
                    newOffsets.push_back(-1);
                    progressScope.advance();
                    continue;
                }
                const std::string bytes = EncodeRecord(checked.record.kind, checked.record.payload);
                if (out.size() + bytes.size() > uint64_t(INT32_MAX))
                    throw EWriteError("Cannot compact: the data file would exceed 2 GB");
                newOffsets.push_back(static_cast<int32_t>(out.size()));
                out.append(bytes);
                progressScope.advance();
            }
        }
        fault(CompactStep::FlushTemp);
        out.sync();
        out.close();
        newSize = out.size();
    }

    // The list naming the new offsets, without the dropped items.
    std::string listImage = kListFileSignature;
    {
        ListWriter writer(listImage);
        size_t k = 0;
        writer.WriteListBegin();
        for (int t = 0; t < Topics.Count(); ++t) {
            const TTopic *topic = Topics.Topics(t);
            writer.WriteString(topic->Name);
            writer.WriteListBegin();
            for (int i = 0; i < topic->Items.Count(); ++i, ++k)
                if (newOffsets[k] >= 0) {
                    writer.WriteString(topic->Items.Items(i)->Name);
                    writer.WriteInteger(newOffsets[k]);
                }
            writer.WriteListEnd();
        }
        writer.WriteListEnd();
    }
    fault(CompactStep::PrepareList);
    {
        OutputFile out = OutputFile::CreateTemporary(folderOf(listTarget));
        listTemp = out.path();
        removeListTemp.reset(listTemp);
        out.copyModeAndOwnerFrom(listTarget);
        out.append(listImage);
        out.sync();
        out.close();
    }
    syncFolderOf(listTemp);
    if (folderOf(dataTemp) != folderOf(listTemp))
        syncFolderOf(dataTemp);

    // Both new files are complete on disk; the commit record makes them the
    // catalogue. Before it the old pair stands, after it the new one.
    fault(CompactStep::WriteCommit);
    replaceFileContents(CommitFileName(), commitImage({baseName(dataTemp), baseName(listTemp)}));
    removeDataTemp.release();
    removeListTemp.release();

    // The items follow the new pair from here, whether or not the renames
    // below succeed now: the next Recover completes them.
    auto adoptNewOffsets = [&] {
        size_t k = 0;
        for (int t = 0; t < Topics.Count(); ++t) {
            TTopic *topic = Topics.Topics(t);
            std::vector<int> gone;
            for (int i = 0; i < topic->Items.Count(); ++i, ++k) {
                if (newOffsets[k] < 0)
                    gone.push_back(i);
                else
                    topic->Items.Items(i)->Offset = newOffsets[k];
            }
            for (auto it = gone.rbegin(); it != gone.rend(); ++it)
                topic->DeleteBmp(*it);
        }
        DataChanged = false;
        ListChanged = false;
        ListIncomplete = false;
        m_compactedSize = newSize;
    };
    try {
        fault(CompactStep::ReplaceData);
        replaceFile(dataTemp, dataTarget);
        fault(CompactStep::ReplaceList);
        replaceFile(listTemp, listTarget);
        fault(CompactStep::RemoveCommit);
        removeFile(CommitFileName());
        syncFolderOf(CommitFileName());
    } catch (...) {
        adoptNewOffsets();
        recoverLocked(); // throws when the commit still cannot complete
        return dropped;
    }
    adoptNewOffsets();
    return dropped;
}

void CatalogueFiles::SaveChanges(ProgressSink *progress)
{
    if (DataChanged) {
        try {
            CompactDataFile(progress);
        } catch (...) {
            // The list still saves: records it stops naming only wait for a
            // later compaction.
            if (ListChanged) {
                try {
                    SaveList();
                } catch (...) {
                }
            }
            throw;
        }
    }
    if (ListChanged)
        SaveList();
}

} // namespace glyra
