#include "core/catfiles.h"

#include "core/datafile.h"
#include "core/fileio.h"
#include "toolbox/atomicfile.h"
#include "toolbox/paths.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace glyra {

namespace {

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
            ::unlink(m_path.c_str());
    }
    void reset(std::string path) { m_path = std::move(path); }
    void release() { m_path.clear(); }

private:
    std::string m_path;
};

std::string newTempName(const std::string &folder)
{
    try {
        return toolbox::tempFileName(folder, "gly");
    } catch (const std::exception &) {
        throw EFCreateError(toolbox::format("Cannot create file %s", (folder + "gly*.tmp").c_str()));
    }
}

// Keeps the old data file under a second name so that it can be put back.
// A hard link costs nothing; where the file system has none, a copy.
std::string keepBackup(const std::string &dataFile, const std::string &folder)
{
    const std::string backup = newTempName(folder);
    std::error_code ec;
    std::filesystem::remove(backup, ec);
    std::filesystem::create_hard_link(dataFile, backup, ec);
    if (!ec)
        return backup;
    std::filesystem::copy_file(dataFile, backup, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        std::filesystem::remove(backup, ec);
        throw EWriteError(toolbox::format("Cannot create file %s", backup.c_str()));
    }
    return backup;
}

} // namespace

CatalogueFiles::CatalogueFiles(const std::string &dataFolder) : m_folder(dataFolder)
{
    if (m_folder.empty() || m_folder.back() != '/')
        m_folder += '/';
}

LoadListResult CatalogueFiles::Open()
{
    LoadListResult result = LoadListResult::Missing;
    std::exception_ptr listError;
    if (fileExists(ListFileName())) {
        try {
            result = LoadList();
        } catch (...) {
            listError = std::current_exception();
        }
    }
    if (!fileExists(DataFileName()))
        CreateDataFile(DataFileName());
    if (listError)
        std::rethrow_exception(listError);
    return result;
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
    try {
        toolbox::writeFileAtomically(ListFileName(), ListFileImage());
    } catch (const std::system_error &) {
        throw EFCreateError(toolbox::format("Cannot create file %s", ListFileName().c_str()));
    }
    ListChanged = false;
    ListIncomplete = false;
}

void CatalogueFiles::CompactDataFile(ProgressSink *progress)
{
    const std::string dataFile = DataFileName();
    std::vector<int32_t> newOffsets; // for the items with a record, in catalogue order
    FileRemover removeTemp;
    std::string tempName;
    {
        ProgressScope scope(progress, Topics.TotalBmpCount());
        fault(CompactStep::CreateTemp);
        tempName = newTempName(m_folder);
        removeTemp.reset(tempName);
        OutputFile out(tempName, OutputFile::Mode::CreateOrTruncate);
        out.append(kDataFileSignature);

        std::unique_ptr<DataFileReader> reader;
        int index = 0;
        for (int t = 0; t < Topics.Count(); ++t) {
            const TTopic *topic = Topics.Topics(t);
            for (int i = 0; i < topic->Items.Count(); ++i, ++index) {
                const TBmp *bmp = topic->Items.Items(i);
                if (bmp->Offset != 0) {
                    fault(CompactStep::CopyRecord, index);
                    if (!reader)
                        reader = std::make_unique<DataFileReader>(dataFile);
                    // Decoding checks the record; encoding again gives the
                    // same bytes for every sound record.
                    RecordData record = reader->ReadRecord(bmp->Offset);
                    const std::string bytes = EncodeRecord(record.kind, record.payload);
                    if (out.size() + bytes.size() > uint64_t(INT32_MAX))
                        throw EWriteError("Cannot compact: the data file would exceed 2 GB");
                    newOffsets.push_back(static_cast<int32_t>(out.size()));
                    out.append(bytes);
                }
                scope.advance();
            }
        }
        fault(CompactStep::FlushTemp);
        out.sync();
        out.close();
    }

    // The list naming the new offsets, complete on disk before anything is replaced.
    std::string listImage;
    {
        std::vector<int32_t> oldOffsets;
        size_t k = 0;
        for (int t = 0; t < Topics.Count(); ++t)
            for (int i = 0; i < Topics.Topics(t)->Items.Count(); ++i) {
                TBmp *bmp = Topics.Bmp(t, i);
                oldOffsets.push_back(bmp->Offset);
                if (bmp->Offset != 0)
                    bmp->Offset = newOffsets[k++];
            }
        listImage = ListFileImage();
        k = 0;
        for (int t = 0; t < Topics.Count(); ++t)
            for (int i = 0; i < Topics.Topics(t)->Items.Count(); ++i)
                Topics.Bmp(t, i)->Offset = oldOffsets[k++];
    }
    fault(CompactStep::PrepareList);
    PreparedFile newList(ListFileName(), listImage);

    // From here the two renames swap the pair; if the second fails the old
    // data file is put back, so the old list keeps naming real records.
    fault(CompactStep::KeepBackup);
    const bool hadData = fileExists(dataFile);
    FileRemover removeBackup;
    std::string backup;
    if (hadData) {
        backup = keepBackup(dataFile, m_folder);
        removeBackup.reset(backup);
    }
    fault(CompactStep::ReplaceData);
    replaceFile(tempName, dataFile);
    removeTemp.release();
    try {
        fault(CompactStep::ReplaceList);
        newList.commit();
    } catch (...) {
        bool restored = true;
        try {
            if (hadData) {
                replaceFile(backup, dataFile);
                removeBackup.release();
            } else {
                restored = ::unlink(dataFile.c_str()) == 0;
            }
        } catch (...) {
            restored = false;
        }
        if (!restored) {
            // The new data file stays: the items must name its records, and
            // the list still has to be written.
            size_t k = 0;
            for (int t = 0; t < Topics.Count(); ++t)
                for (int i = 0; i < Topics.Topics(t)->Items.Count(); ++i)
                    if (Topics.Bmp(t, i)->Offset != 0)
                        Topics.Bmp(t, i)->Offset = newOffsets[k++];
            DataChanged = false;
            ListChanged = true;
        }
        throw;
    }

    size_t k = 0;
    for (int t = 0; t < Topics.Count(); ++t)
        for (int i = 0; i < Topics.Topics(t)->Items.Count(); ++i)
            if (Topics.Bmp(t, i)->Offset != 0)
                Topics.Bmp(t, i)->Offset = newOffsets[k++];
    DataChanged = false;
    ListChanged = false;
    ListIncomplete = false;

    // The catalogue is consistent now; a backup that cannot be removed is only
    // a stray file.
    try {
        fault(CompactStep::RemoveBackup);
    } catch (...) {
        removeBackup.release();
    }
}

void CatalogueFiles::SaveChanges(ProgressSink *progress)
{
    if (DataChanged)
        CompactDataFile(progress);
    if (ListChanged)
        SaveList();
}

} // namespace glyra
