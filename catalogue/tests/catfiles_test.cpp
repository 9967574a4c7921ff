#include "core/catfiles.h"
#include "core/datafile.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

std::string testFile(const std::string &name)
{
    return std::string(TOOLBOX_TEST_DATA) + "/" + name;
}

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Snapshot {
    std::string list, data;
    bool operator==(const Snapshot &) const = default;
};

class RecordingProgress : public ProgressSink {
public:
    void Start(int maximum) override { log += "start " + std::to_string(maximum) + ";"; }
    void Advance() override { ++advanced; }
    void Finish() override { log += "finish " + std::to_string(advanced) + ";"; }
    std::string log;
    int advanced = 0;
};

// A catalogue of three topics whose item names tell which test picture each
// record holds; some items are then deleted so that compaction has work.
class CatalogueCompaction : public ::testing::Test {
protected:
    void SetUp() override
    {
        CatalogueFiles files(dir.path());
        files.Open();
        const std::vector<std::pair<std::string, std::vector<std::string>>> layout = {
            {"Bitmaps", {"pal8.bmp", "rgb24.bmp", "gone-1.bmp"}},
            {"Icons", {"gone-2.ico", "python.ico", "doublecmd.ico"}},
            {"Metafiles", {"TestDrawLine.emf", "TestRoundRect.wmf"}},
        };
        TGlyraPicture picture;
        for (const auto &[topicName, items] : layout) {
            TTopic *topic = files.Topics.Items(files.Topics.Add(std::make_unique<TTopic>(topicName)));
            for (const std::string &item : items) {
                const std::string source = item.starts_with("gone-") ? (item.ends_with(".bmp") ? "pal8.bmp" : "python.ico") : item;
                picture.LoadFromFile(testFile(source));
                topic->AddBmp(item, picture.AppendToDataFile(files.DataFileName()));
                payloadOf[item] = picture.Data();
            }
        }
        files.Topics.Topics(1)->AddBmp("no record", 0);
        files.SaveList();
    }

    // The catalogue as the window holds it after deleting two pictures.
    std::unique_ptr<CatalogueFiles> openWithDeletions()
    {
        auto files = std::make_unique<CatalogueFiles>(dir.path());
        EXPECT_EQ(files->Open(), LoadListResult::Loaded);
        files->Topics.Topics(0)->DeleteBmp(2);
        files->Topics.Topics(1)->DeleteBmp(0);
        files->ListChanged = files->DataChanged = true;
        return files;
    }

    Snapshot snapshot() const { return {readAll(dir.file("glyra.lst")), readAll(dir.file("glyra.dat"))}; }

    std::vector<int32_t> offsets(const CatalogueFiles &files) const
    {
        std::vector<int32_t> out;
        for (int t = 0; t < files.Topics.Count(); ++t)
            for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i)
                out.push_back(files.Topics.Bmp(t, i)->Offset);
        return out;
    }

    // Every record that the list on disk names is in the data file on disk
    // and holds the picture its item was made from.
    std::string diskProblems() const
    {
        CatalogueFiles files(dir.path());
        try {
            if (files.LoadList() != LoadListResult::Loaded)
                return "list not loaded";
            for (int t = 0; t < files.Topics.Count(); ++t)
                for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i) {
                    const TBmp *bmp = files.Topics.Bmp(t, i);
                    if (bmp->Offset == 0)
                        continue;
                    TGlyraPicture picture;
                    picture.LoadFromDataFile(files.DataFileName(), bmp->Offset);
                    if (picture.Data() != payloadOf.at(bmp->Name))
                        return bmp->Name + ": another picture";
                }
        } catch (const std::exception &e) {
            return e.what();
        }
        return "";
    }

    TempDir dir;
    std::map<std::string, std::string> payloadOf;
};

} // namespace

TEST(CatalogueFilesBasics, EmptyFolderAndEmptyCatalogue)
{
    TempDir dir;
    CatalogueFiles files(dir.path());
    EXPECT_EQ(files.DataFolder(), dir.path() + "/");
    EXPECT_EQ(files.Open(), LoadListResult::Missing);
    EXPECT_EQ(readAll(dir.file("glyra.dat")), "GYD1");
    EXPECT_FALSE(std::filesystem::exists(dir.file("glyra.lst")));
    EXPECT_EQ(files.Topics.Count(), 0);

    files.SaveChanges(); // nothing changed: nothing written
    EXPECT_FALSE(std::filesystem::exists(dir.file("glyra.lst")));
    files.ListChanged = true;
    files.SaveChanges();
    EXPECT_EQ(readAll(dir.file("glyra.lst")), std::string("GYL1\x01\x00", 6));
    EXPECT_FALSE(files.ListChanged);
}

TEST(CatalogueFilesBasics, BadAndDamagedListFiles)
{
    TempDir dir;
    writeAll(dir.file("glyra.lst"), "GYL2\x01\x00");
    {
        CatalogueFiles files(dir.path());
        files.Topics.Add(std::make_unique<TTopic>("old"));
        EXPECT_EQ(files.LoadList(), LoadListResult::BadSignature);
        EXPECT_EQ(files.Topics.Count(), 0);
        files.SaveChanges();
        EXPECT_EQ(readAll(dir.file("glyra.lst")), "GYL2\x01\x00") << "not overwritten without a change";
    }
    const std::string damaged = std::string("GYL1\x01\x06\x01T\x01\x06\x01x\x02\x04\x00\x06\x01U\x01\x09", 20);
    writeAll(dir.file("glyra.lst"), damaged);
    CatalogueFiles files(dir.path());
    try {
        files.Open();
        ADD_FAILURE() << "no error";
    } catch (const EReadError &e) {
        EXPECT_STREQ(e.what(), "Invalid property value");
    }
    EXPECT_EQ(readAll(dir.file("glyra.dat")), "GYD1") << "the data file step still ran";
    EXPECT_TRUE(files.ListIncomplete);
    ASSERT_EQ(files.Topics.Count(), 2);
    EXPECT_EQ(files.Topics.Bmp(0, 0)->Offset, 4);
    EXPECT_FALSE(files.ListChanged || files.DataChanged);
    files.SaveChanges();
    EXPECT_EQ(readAll(dir.file("glyra.lst")), damaged);

    writeAll(dir.file("glyra.lst"), std::string("GYL1\x01\x06\x05", 7));
    EXPECT_THROW(
        {
            try {
                files.LoadList();
            } catch (const EReadError &e) {
                EXPECT_STREQ(e.what(), "Stream read error");
                throw;
            }
        },
        EReadError);
}

TEST_F(CatalogueCompaction, CompactionKeepsOnlyTheRemainingRecordsInOrder)
{
    auto files = openWithDeletions();
    const std::string before = readAll(dir.file("glyra.dat"));
    RecordingProgress progress;
    files->SaveChanges(&progress);
    EXPECT_EQ(progress.log, "start 7;finish 7;");
    EXPECT_FALSE(files->ListChanged || files->DataChanged);

    std::string expected = "GYD1";
    std::vector<int32_t> expectedOffsets;
    for (const char *name : {"pal8.bmp", "rgb24.bmp", "python.ico", "doublecmd.ico", "no record", "TestDrawLine.emf",
                             "TestRoundRect.wmf"}) {
        if (std::string(name) == "no record") {
            expectedOffsets.push_back(0);
            continue;
        }
        expectedOffsets.push_back(int32_t(expected.size()));
        const TPictureKind kind = KindFromExtension(name);
        expected += EncodeRecord(kind, payloadOf.at(name));
    }
    EXPECT_EQ(readAll(dir.file("glyra.dat")), expected);
    EXPECT_LT(expected.size(), before.size());
    EXPECT_EQ(offsets(*files), expectedOffsets);
    EXPECT_EQ(readAll(dir.file("glyra.lst")), files->ListFileImage());
    EXPECT_EQ(diskProblems(), "");
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
}

TEST_F(CatalogueCompaction, DiskIsConsistentBeforeEveryCompactionStep)
{
    auto files = openWithDeletions();
    std::vector<std::string> seen;
    files->FaultHook = [&](CompactStep step, int index) {
        seen.push_back(std::to_string(int(step)) + ":" + std::to_string(index));
        // Between the two renames the pair is mixed for the time of one
        // system call; should that rename fail, the old data file goes back
        // (AFailedStepLeavesBothOldFilesAndTheOffsets).
        if (step != CompactStep::ReplaceList) {
            EXPECT_EQ(diskProblems(), "") << "before step " << int(step);
        }
    };
    files->CompactDataFile();
    EXPECT_EQ(diskProblems(), "");
    EXPECT_EQ(seen, (std::vector<std::string>{"0:0", "1:0", "1:1", "1:2", "1:3", "1:5", "1:6", "2:0", "3:0", "4:0",
                                              "5:0", "6:0", "7:0"}));
}

TEST_F(CatalogueCompaction, AFailedStepLeavesBothOldFilesAndTheOffsets)
{
    struct Fault {
        CompactStep step;
        int index;
    };
    const std::vector<Fault> faults = {
        {CompactStep::CreateTemp, 0},  {CompactStep::CopyRecord, 0}, {CompactStep::CopyRecord, 3},
        {CompactStep::CopyRecord, 6},  {CompactStep::FlushTemp, 0},  {CompactStep::PrepareList, 0},
        {CompactStep::KeepBackup, 0},  {CompactStep::ReplaceData, 0}, {CompactStep::ReplaceList, 0},
    };
    auto files = openWithDeletions();
    const Snapshot before = snapshot();
    const std::vector<int32_t> offsetsBefore = offsets(*files);
    for (const Fault &fault : faults) {
        SCOPED_TRACE("step " + std::to_string(int(fault.step)) + " index " + std::to_string(fault.index));
        files->FaultHook = [&](CompactStep step, int index) {
            if (step == fault.step && index == fault.index)
                throw toolbox::Exception("injected failure");
        };
        RecordingProgress progress;
        try {
            files->SaveChanges(&progress);
            ADD_FAILURE() << "no error";
        } catch (const toolbox::Exception &e) {
            EXPECT_STREQ(e.what(), "injected failure");
        }
        EXPECT_TRUE(progress.log.ends_with(";finish " + std::to_string(progress.advanced) + ";")) << progress.log;
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(offsets(*files), offsetsBefore);
        EXPECT_TRUE(files->DataChanged && files->ListChanged);
        EXPECT_EQ(diskProblems(), "");
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
    }
    // Once nothing fails, the same catalogue saves.
    files->FaultHook = nullptr;
    files->SaveChanges();
    EXPECT_FALSE(files->DataChanged || files->ListChanged);
    EXPECT_EQ(diskProblems(), "");
    EXPECT_NE(snapshot().data, before.data);
}

TEST_F(CatalogueCompaction, ABackupThatStaysIsOnlyAStrayFile)
{
    auto files = openWithDeletions();
    files->FaultHook = [](CompactStep step, int) {
        if (step == CompactStep::RemoveBackup)
            throw toolbox::Exception("injected failure");
    };
    files->SaveChanges();
    EXPECT_FALSE(files->DataChanged || files->ListChanged);
    EXPECT_EQ(diskProblems(), "");
    EXPECT_EQ(folderEntries(dir.path()).size(), 3u);
}

TEST_F(CatalogueCompaction, ADamagedRecordStopsCompactionWithoutLoss)
{
    // Break the signature of the record of python.ico, the fourth item kept.
    auto files = openWithDeletions();
    const int32_t offset = files->Topics.Bmp(1, 0)->Offset;
    std::string data = readAll(dir.file("glyra.dat"));
    data[size_t(offset)] = 'X';
    writeAll(dir.file("glyra.dat"), data);
    const Snapshot before = snapshot();
    const std::vector<int32_t> offsetsBefore = offsets(*files);
    RecordingProgress progress;
    try {
        files->CompactDataFile(&progress);
        ADD_FAILURE() << "no error";
    } catch (const EBadRecordSignature &e) {
        EXPECT_STREQ(e.what(), "Bad DAT-file insight signature");
    }
    EXPECT_EQ(progress.log, "start 7;finish 2;");
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(offsets(*files), offsetsBefore);
    EXPECT_TRUE(files->DataChanged);
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
}

TEST_F(CatalogueCompaction, OnlyListChangesWriteOnlyTheList)
{
    CatalogueFiles files(dir.path());
    files.Open();
    const std::string data = readAll(dir.file("glyra.dat"));
    files.Topics.Move(0, 2);
    files.Topics.Topics(0)->Name = "";
    files.ListChanged = true;
    files.SaveChanges();
    EXPECT_EQ(readAll(dir.file("glyra.dat")), data);
    CatalogueFiles back(dir.path());
    back.LoadList();
    EXPECT_EQ(back.Topics.Topics(0)->Name, "");
    EXPECT_EQ(back.Topics.Topics(2)->Name, "Bitmaps");
    EXPECT_EQ(diskProblems(), "");
}
