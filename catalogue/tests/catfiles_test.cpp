/*
 * Tests CatalogueFiles, the pair of files "glyra.lst" and "glyra.dat" that hold a catalogue's
 * topic list and its picture records. The CatalogueCompaction fixture builds a fresh catalogue for
 * each test, and its helpers compare what is on disk with the payloads recorded while building it.
 * Compaction is exercised by making each CompactStep fail through FaultHook, by killing a forked
 * child at each step and reopening, by damaging records, and by making system calls fail through
 * InjectedFaults. The locking tests check that there is one writer or many readers, and which
 * leftover files an opening removes.
 */
#include "glyra/catfiles.h"
#include "glyra/datafile.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace glyra;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

std::string testFile(const std::string &name)
{
    // TOOLBOX_TEST_DATA names the folder of the test pictures.
    return std::string(TOOLBOX_TEST_DATA) + "/" + name;
}

std::vector<std::string> folderEntries(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so that comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// Both files' bytes, compared whole to prove that nothing was written.
struct Snapshot {
    std::string list, data;
    bool operator==(const Snapshot &) const = default;
};

// Logs Start and Finish and counts Advance calls, so that a test can see how many items were
// handled before a stop.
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
    // Nine items result: three bitmaps, four icons including "no record", and two metafiles; eight
    // of them have a record.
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
                // The "gone-" items are copies of real pictures, so their records are valid and
                // only their deletion turns them into waste.
                const std::string source = item.starts_with("gone-") ? (item.ends_with(".bmp") ? "pal8.bmp" : "python.ico") : item;
                picture.LoadFromFile(testFile(source));
                topic->AddBmp(item, picture.AppendToDataFile(files.DataFileName()));
                // Kept per item name, so that any later load can be compared with what was
                // written.
                payloadOf[item] = picture.Data();
            }
        }
        // Offset 0 means the item has no record; compaction and the checks below skip it.
        files.Topics.Topics(1)->AddBmp("no record", 0);
        files.SaveList();
    }

    // The catalogue as the window holds it after deleting two pictures.
    std::unique_ptr<CatalogueFiles> openWithDeletions() { return openWithDeletions(dir.path()); }
    std::unique_ptr<CatalogueFiles> openWithDeletions(const std::string &folder)
    {
        auto files = std::make_unique<CatalogueFiles>(folder);
        EXPECT_EQ(files->Open(), LoadListResult::Loaded);
        // Index 2 of Bitmaps is gone-1.bmp and index 0 of Icons is gone-2.ico, which leaves seven
        // items, six of them with records.
        files->Topics.Topics(0)->DeleteBmp(2);
        files->Topics.Topics(1)->DeleteBmp(0);
        // Both flags are set as the window would set them, so that SaveChanges compacts.
        files->ListChanged = files->DataChanged = true;
        return files;
    }

    // A copy of the catalogue's folder, for a test that changes it in several ways.
    std::unique_ptr<TempDir> copyOfFolder() const
    {
        auto copy = std::make_unique<TempDir>();
        // Each faulted run works on its own copy, since a completed or half-done compaction
        // changes the folder.
        std::filesystem::copy(dir.path(), copy->path(), std::filesystem::copy_options::recursive);
        return copy;
    }

    // Every item with a record loads the picture it was made from.
    void expectEveryItemIsItsPicture(const CatalogueFiles &files) const
    {
        for (int t = 0; t < files.Topics.Count(); ++t)
            for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i)
                if (const TBmp *bmp = files.Topics.Bmp(t, i); bmp->Offset != 0) {
                    TGlyraPicture picture;
                    picture.LoadFromDataFile(files.DataFileName(), bmp->Offset);
                    EXPECT_EQ(picture.Data(), payloadOf.at(bmp->Name)) << bmp->Name;
                }
    }

    Snapshot snapshot() const { return {readAll(dir.file("glyra.lst")), readAll(dir.file("glyra.dat"))}; }

    // Offsets of all items in list order, zeros included, to show whether the list in memory
    // changed.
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
        // A fresh CatalogueFiles reads only what was written; the result is empty when there is no
        // problem, and otherwise names the first problem or the exception's message.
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
    // A missing list is no error: Open creates a data file that holds only its signature.
    EXPECT_EQ(files.Open(), LoadListResult::Missing);
    EXPECT_EQ(readAll(dir.file("glyra.dat")), "GYD1");
    EXPECT_FALSE(std::filesystem::exists(dir.file("glyra.lst")));
    EXPECT_EQ(files.Topics.Count(), 0);

    files.SaveChanges(); // nothing changed: nothing written
    EXPECT_FALSE(std::filesystem::exists(dir.file("glyra.lst")));
    files.ListChanged = true;
    files.SaveChanges();
    // An empty catalogue still writes a list once ListChanged is set, and saving clears the flag.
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
        // An unknown signature also empties the topics already in memory.
        EXPECT_EQ(files.LoadList(), LoadListResult::BadSignature);
        EXPECT_EQ(files.Topics.Count(), 0);
        files.SaveChanges();
        EXPECT_EQ(readAll(dir.file("glyra.lst")), "GYL2\x01\x00") << "not overwritten without a change";
    }
    // A list whose reading fails part way; the topics read before the failure stay loaded.
    const std::string damaged = std::string("GYL1\x01\x06\x01T\x01\x06\x01x\x02\x04\x00\x06\x01U\x01\x09", 20);
    writeAll(dir.file("glyra.lst"), damaged);
    CatalogueFiles files(dir.path());
    try {
        files.Open();
        ADD_FAILURE() << "no error";
    } catch (const EReadError &e) {
        EXPECT_STREQ(e.what(), "Invalid property value");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("glyra.dat"))) << "a new data file would reuse offset 4";
    // The one item read names offset 4, so the missing data file is reported rather than created.
    EXPECT_EQ(files.DataFileProblem(), "glyra.dat is missing; 1 items cannot be shown");
    EXPECT_TRUE(files.ListIncomplete);
    ASSERT_EQ(files.Topics.Count(), 2);
    EXPECT_EQ(files.Topics.Bmp(0, 0)->Offset, 4);
    EXPECT_FALSE(files.ListChanged || files.DataChanged);
    files.SaveChanges();
    // The partial list in memory is not saved over the damaged file.
    EXPECT_EQ(readAll(dir.file("glyra.lst")), damaged);

    // A list that ends early gives a different message from one with a bad value.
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

// A list naming records with no data file: nothing may be appended, since a
// new file would hand the old items new pictures, until the items are dropped.
TEST_F(CatalogueCompaction, AMissingDataFileIsADamagedCatalogue)
{
    // Without the data file, the eight items with offsets point nowhere.
    ASSERT_EQ(::unlink(dir.file("glyra.dat").c_str()), 0);
    const std::string list = readAll(dir.file("glyra.lst"));
    CatalogueFiles files(dir.path());
    EXPECT_EQ(files.Open(), LoadListResult::Loaded);
    EXPECT_EQ(files.DataFileProblem(), "glyra.dat is missing; 8 items cannot be shown");
    EXPECT_EQ(files.UnreachableItems(), 8);
    TGlyraPicture picture;
    picture.LoadFromFile(testFile("pal8.bmp"));
    // Appending is refused while unreachable items remain, with the same text as DataFileProblem.
    try {
        files.AppendPicture(picture);
        ADD_FAILURE() << "appended";
    } catch (const EDamagedCatalogue &e) {
        EXPECT_STREQ(e.what(), "glyra.dat is missing; 8 items cannot be shown");
    }
    files.DataChanged = true;
    EXPECT_THROW(files.CompactDataFile(), EDamagedCatalogue);
    EXPECT_FALSE(std::filesystem::exists(dir.file("glyra.dat")));
    EXPECT_EQ(readAll(dir.file("glyra.lst")), list);

    // Dropping all eight returns them in list order and writes a list that keeps the topics and
    // the item without a record.
    const std::vector<DroppedItem> dropped = files.DropUnreachableItems();
    ASSERT_EQ(dropped.size(), 8u);
    EXPECT_EQ(dropped[0].TopicName + "/" + dropped[0].ItemName, "Bitmaps/pal8.bmp");
    EXPECT_EQ(files.DataFileProblem(), "");
    EXPECT_EQ(readAll(dir.file("glyra.lst")),
              std::string("GYL1\x01\x06\x07" "Bitmaps\x01\x00\x06\x05Icons\x01\x06\x09no record\x02\x00\x00"
                          "\x06\x09Metafiles\x01\x00\x00",
                          52));
    // A fresh data file holding only its signature is created.
    EXPECT_EQ(readAll(dir.file("glyra.dat")), "GYD1");
    TGlyraPicture notABitmap;
    notABitmap.Assign(TPictureKind::Bitmap, "BM and nothing more");
    // An invalid picture is refused before the data file is touched.
    EXPECT_THROW(files.AppendPicture(notABitmap), EInvalidGraphic);
    EXPECT_EQ(readAll(dir.file("glyra.dat")), "GYD1");
    // The first record lands right after the four-byte signature.
    EXPECT_EQ(files.AppendPicture(picture), 4);
}

TEST_F(CatalogueCompaction, CompactionKeepsOnlyTheRemainingRecordsInOrder)
{
    auto files = openWithDeletions();
    const std::string before = readAll(dir.file("glyra.dat"));
    RecordingProgress progress;
    files->SaveChanges(&progress);
    // Seven items remain after the deletions, and Advance runs once for each, the item without a
    // record included.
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
        // The expected file is each kept record in list order, so each offset is the size built so
        // far.
        expectedOffsets.push_back(int32_t(expected.size()));
        const TPictureKind kind = KindFromExtension(name);
        expected += EncodeRecord(kind, payloadOf.at(name));
    }
    EXPECT_EQ(readAll(dir.file("glyra.dat")), expected);
    // Leaving out the two deleted records makes the file shorter.
    EXPECT_LT(expected.size(), before.size());
    EXPECT_EQ(offsets(*files), expectedOffsets);
    EXPECT_EQ(readAll(dir.file("glyra.lst")), files->ListFileImage());
    EXPECT_EQ(diskProblems(), "");
    // No temporary or commit file is left behind.
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
}

TEST_F(CatalogueCompaction, DiskIsConsistentBeforeEveryCompactionStep)
{
    auto files = openWithDeletions();
    std::vector<std::string> seen;
    // The hook runs before each step, with the step and, for CopyRecord, the item's index in list
    // order.
    files->FaultHook = [&](CompactStep step, int index) {
        seen.push_back(std::to_string(int(step)) + ":" + std::to_string(index));
        // Between the two renames the pair on disk is mixed; the commit
        // record makes the next opening complete it (KilledAtAnyStep...).
        if (step != CompactStep::ReplaceList) {
            EXPECT_EQ(diskProblems(), "") << "before step " << int(step);
        }
    };
    files->CompactDataFile();
    EXPECT_EQ(diskProblems(), "");
    // CopyRecord skips index 4, the item without a record; every other step runs once, in order
    // from 0 to 7.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:0", "1:0", "1:1", "1:2", "1:3", "1:5", "1:6", "2:0", "3:0", "4:0",
                                              "5:0", "6:0", "7:0"}));
}

struct Fault {
    CompactStep step;
    int index;
};

// The first, a middle and the last copied record, plus each other step once.
const std::vector<Fault> kEveryStep = {
    {CompactStep::CreateTemp, 0},  {CompactStep::CopyRecord, 0},  {CompactStep::CopyRecord, 3},
    {CompactStep::CopyRecord, 6},  {CompactStep::FlushTemp, 0},   {CompactStep::PrepareList, 0},
    {CompactStep::WriteCommit, 0}, {CompactStep::ReplaceData, 0}, {CompactStep::ReplaceList, 0},
    {CompactStep::RemoveCommit, 0},
};

TEST_F(CatalogueCompaction, AFailedStepBeforeTheCommitLeavesBothOldFilesAndTheOffsets)
{
    auto files = openWithDeletions();
    const Snapshot before = snapshot();
    const std::vector<int32_t> offsetsBefore = offsets(*files);
    for (const Fault &fault : kEveryStep) {
        // Only the steps up to writing the commit record are tested here; later ones are tested
        // below.
        if (fault.step > CompactStep::WriteCommit)
            continue;
        SCOPED_TRACE("step " + std::to_string(int(fault.step)) + " index " + std::to_string(fault.index));
        files->FaultHook = [&](CompactStep step, int index) {
            // The same files object serves every fault, which also shows that a failure leaves it
            // fit for another attempt.
            if (step == fault.step && index == fault.index)
                throw toolbox::Exception("injected failure");
        };
        RecordingProgress progress;
        try {
            files->CompactDataFile(&progress);
            ADD_FAILURE() << "no error";
        } catch (const toolbox::Exception &e) {
            EXPECT_STREQ(e.what(), "injected failure");
        }
        // Finish is reported even when a step throws.
        EXPECT_TRUE(progress.log.ends_with(";finish " + std::to_string(progress.advanced) + ";")) << progress.log;
        EXPECT_TRUE(snapshot() == before);
        EXPECT_EQ(offsets(*files), offsetsBefore);
        // Both flags stay set, so the next save tries again.
        EXPECT_TRUE(files->DataChanged && files->ListChanged);
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
    }
}

TEST_F(CatalogueCompaction, AFailedStepAfterTheCommitIsCompleted)
{
    for (const Fault &fault : kEveryStep) {
        if (fault.step <= CompactStep::WriteCommit)
            continue;
        SCOPED_TRACE("step " + std::to_string(int(fault.step)));
        const auto copy = copyOfFolder();
        auto files = openWithDeletions(copy->path());
        // The index is ignored, since these steps run once.
        files->FaultHook = [&](CompactStep step, int) {
            if (step == fault.step)
                throw toolbox::Exception("injected failure");
        };
        // No try here: once the commit record exists, the call itself finishes a failed later
        // step, and no error reaches the caller.
        files->CompactDataFile();
        EXPECT_FALSE(files->DataChanged || files->ListChanged);
        EXPECT_EQ(readAll(copy->file("glyra.lst")), files->ListFileImage());
        EXPECT_EQ(folderEntries(copy->path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
        expectEveryItemIsItsPicture(*files);
    }
}

// The process ends at each step (as a crash or a kill would end it); the next
// opening finishes or rolls back, and every listed item is its own picture.
TEST_F(CatalogueCompaction, KilledAtAnyStepTheNextOpeningRecovers)
{
    std::vector<std::string> oldNames, newNames;
    {
        CatalogueFiles files(dir.path());
        files.LoadList();
        for (int t = 0; t < files.Topics.Count(); ++t)
            for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i)
                oldNames.push_back(files.Topics.Bmp(t, i)->Name);
    }
    newNames = oldNames;
    std::erase(newNames, "gone-1.bmp");
    std::erase(newNames, "gone-2.ico");
    for (const Fault &fault : kEveryStep) {
        SCOPED_TRACE("step " + std::to_string(int(fault.step)) + " index " + std::to_string(fault.index));
        const auto copy = copyOfFolder();
        // The child stands for a program that dies mid-step; _exit skips destructors and the usual
        // cleanup at exit.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto files = openWithDeletions(copy->path());
            files->FaultHook = [&](CompactStep step, int index) {
                if (step == fault.step && index == fault.index)
                    ::_exit(0);
            };
            try {
                // Exit status 1 means that SaveChanges finished or threw without reaching the
                // faulted step.
                files->SaveChanges();
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the step was not reached";

        // A reader sees the catalogue that the commit record (or its
        // absence) says, and changes nothing; the next writer completes.
        const std::vector<std::string> leftAfterKill = folderEntries(copy->path());
        // A shared opening must leave the folder as the child left it; an exclusive one completes
        // or rolls back, leaving just the pair.
        for (LockMode mode : {LockMode::Shared, LockMode::Exclusive}) {
            CatalogueFiles files(copy->path());
            ASSERT_EQ(files.Open(mode), LoadListResult::Loaded);
            if (mode == LockMode::Shared) {
                EXPECT_EQ(folderEntries(copy->path()), leftAfterKill);
            } else {
                EXPECT_EQ(folderEntries(copy->path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
            }
            expectEveryItemIsItsPicture(files);
            std::vector<std::string> names;
            for (int t = 0; t < files.Topics.Count(); ++t)
                for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i)
                    names.push_back(files.Topics.Bmp(t, i)->Name);
            // Up to the commit record the old catalogue stands, after it the new.
            EXPECT_EQ(names, fault.step < CompactStep::ReplaceData ? oldNames : newNames);
        }
    }
}

TEST_F(CatalogueCompaction, DamagedRecordsStopCompactionWithoutLoss)
{
    // Damage the record of python.ico, the fourth item kept, in several ways
    // that decoding or the record's own lengths reveal.
    struct Damage {
        const char *what;
        size_t at;
        int delta;
        const char *reason;
    };
    const std::vector<Damage> damages = {
        {"signature", 0, 1, "Bad DAT-file insight signature"},
        {"payload length", 8, 1, "payload length field says "},
        {"icon header", 19, 1, "Icon image is not valid"},
    };
    for (const Damage &damage : damages) {
        SCOPED_TRACE(damage.what);
        const auto copy = copyOfFolder();
        auto files = openWithDeletions(copy->path());
        // After gone-2.ico's deletion, the first item of Icons is python.ico.
        const int32_t offset = files->Topics.Bmp(1, 0)->Offset;
        std::string data = readAll(copy->file("glyra.dat"));
        // One byte, at the given distance from the record's start, is raised by one.
        data[size_t(offset) + damage.at] = char(data[size_t(offset) + damage.at] + damage.delta);
        writeAll(copy->file("glyra.dat"), data);
        const std::string list = readAll(copy->file("glyra.lst"));
        const std::vector<int32_t> offsetsBefore = offsets(*files);
        RecordingProgress progress;
        try {
            files->CompactDataFile(&progress);
            ADD_FAILURE() << "no error";
        } catch (const EDamagedRecord &e) {
            EXPECT_EQ(e.TopicName, "Icons");
            EXPECT_EQ(e.ItemName, "python.ico");
            EXPECT_TRUE(e.Reason.starts_with(damage.reason)) << e.Reason;
            EXPECT_TRUE(std::string(e.what()).starts_with(
                "Cannot compact: the picture \"python.ico\" in topic \"Icons\" is damaged ("))
                << e.what();
        }
        // Two records, pal8.bmp and rgb24.bmp, were copied before python.ico stopped the run.
        EXPECT_EQ(progress.log, "start 7;finish 2;");
        EXPECT_EQ(readAll(copy->file("glyra.dat")), data);
        EXPECT_EQ(readAll(copy->file("glyra.lst")), list);
        EXPECT_EQ(offsets(*files), offsetsBefore);
        // DataChanged stays set, so the compaction is still owed.
        EXPECT_TRUE(files->DataChanged);
        EXPECT_EQ(folderEntries(copy->path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));

        // Asked to, it leaves the damaged item out and names it.
        CompactOptions drop;
        drop.DropDamaged = true;
        // A second run on the same object shows that the failed one left it usable.
        const std::vector<DroppedItem> dropped = files->CompactDataFile(nullptr, drop);
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0].TopicName + "/" + dropped[0].ItemName, "Icons/python.ico");
        // Released before reopening, so that the writer's lock is gone.
        files.reset();
        CatalogueFiles back(copy->path());
        back.Open();
        ASSERT_EQ(back.Topics.Topics(1)->Items.Count(), 2);
        EXPECT_EQ(back.Topics.Bmp(1, 0)->Name, "doublecmd.ico");
        expectEveryItemIsItsPicture(back);
    }
}

TEST_F(CatalogueCompaction, RewrittenFilesKeepTheirModes)
{
    // These modes differ from the defaults, so keeping them cannot pass by chance.
    ASSERT_EQ(::chmod(dir.file("glyra.dat").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.file("glyra.lst").c_str(), 0640), 0);
    auto files = openWithDeletions();
    // SaveChanges compacts here, which replaces both files.
    files->SaveChanges();
    struct stat st;
    ASSERT_EQ(::stat(dir.file("glyra.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(dir.file("glyra.lst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CatalogueCompaction, OnlyListChangesWriteOnlyTheList)
{
    CatalogueFiles files(dir.path());
    files.Open();
    const std::string data = readAll(dir.file("glyra.dat"));
    // Moving topic 0 to 2 puts Bitmaps last; Icons, now first, gets an empty name that must
    // survive the round trip.
    files.Topics.Move(0, 2);
    files.Topics.Topics(0)->Name = "";
    files.ListChanged = true;
    files.SaveChanges();
    // The data file stays the same byte for byte.
    EXPECT_EQ(readAll(dir.file("glyra.dat")), data);
    CatalogueFiles back(dir.path());
    back.LoadList();
    EXPECT_EQ(back.Topics.Topics(0)->Name, "");
    EXPECT_EQ(back.Topics.Topics(2)->Name, "Bitmaps");
    EXPECT_EQ(diskProblems(), "");
}

TEST(CatalogueLocking, OneWriterOrManyReaders)
{
    TempDir dir;
    auto writer = std::make_unique<CatalogueFiles>(dir.path());
    writer->Open();
    writer->Topics.Add(std::make_unique<TTopic>("T"));
    writer->SaveList();
    const std::string list = readAll(dir.file("glyra.lst"));
    const std::string inUse = "the catalogue in " + dir.path() + " is in use by another program";

    CatalogueFiles second(dir.path());
    // A short wait keeps the test fast while the first lock is held.
    second.LockWait = std::chrono::milliseconds(50);
    for (LockMode mode : {LockMode::Exclusive, LockMode::Shared}) {
        try {
            second.Open(mode);
            ADD_FAILURE() << "opened";
        } catch (const ECatalogueInUse &e) {
            EXPECT_EQ(e.what(), inUse);
        }
    }
    second.ListChanged = true;
    // Saving needs the lock too, and it fails without writing.
    EXPECT_THROW(second.SaveList(), ECatalogueInUse);
    EXPECT_EQ(readAll(dir.file("glyra.lst")), list);

    writer.reset();
    CatalogueFiles reader1(dir.path()), reader2(dir.path());
    reader1.LockWait = reader2.LockWait = std::chrono::milliseconds(50);
    EXPECT_EQ(reader1.Open(LockMode::Shared), LoadListResult::Loaded);
    EXPECT_EQ(reader2.Open(LockMode::Shared), LoadListResult::Loaded);
    // Two readers shut out a writer.
    EXPECT_THROW(second.Open(), ECatalogueInUse);
    // A shared lock forbids writing, and the attempt counts as a programming error, hence
    // logic_error.
    EXPECT_THROW(reader1.SaveList(), std::logic_error) << "a reader does not write";
}

// Only names that no person would choose are removed, and only by a writer.
TEST(CatalogueLocking, OpeningRemovesOnlyOurLeftovers)
{
    TempDir dir;
    // Only the two ".glyra~" names with exactly six characters before ".tmp" are leftovers; the
    // others differ in length, suffix or prefix.
    for (const char *name : {".glyra~A1b2C3.tmp", ".glyra~000000.tmp", "glyA1B2.tmp", "gly2024.tmp",
                             "glyra.lst.Ab12Cd", "glyra.dat.backup", "glyra.lst.before", "glyra.ini.backup",
                             "notes.tmp1ab", ".glyra~A1b2C3.tmpx", ".glyra~A1b2C.tmp", "notes.txt"})
        writeAll(dir.file(name), "x");
    const std::vector<std::string> users = {".glyra~A1b2C.tmp",  ".glyra~A1b2C3.tmpx", "gly2024.tmp",
                                            "glyA1B2.tmp",       "glyra.dat.backup",   "glyra.ini.backup",
                                            "glyra.lst.Ab12Cd",  "glyra.lst.before",   "notes.tmp1ab",
                                            "notes.txt"};
    std::vector<std::string> all = users;
    all.insert(all.begin(), {".glyra~000000.tmp", ".glyra~A1b2C3.tmp"});
    std::sort(all.begin(), all.end());
    {
        CatalogueFiles reader(dir.path());
        // A reader's Recover removes nothing.
        reader.Lock(LockMode::Shared);
        const RecoveryResult result = reader.Recover();
        EXPECT_EQ(result.RemovedTempFiles, 0);
        EXPECT_EQ(folderEntries(dir.path()), all) << "a reader removes nothing";
    }
    CatalogueFiles files(dir.path());
    files.Lock();
    const RecoveryResult result = files.Recover();
    EXPECT_FALSE(result.FinishedCommit);
    EXPECT_EQ(result.RemovedTempFiles, 2);
    EXPECT_EQ(folderEntries(dir.path()), users);
}

TEST(CatalogueLocking, ACommitRecordOfUnknownShapeChangesNothing)
{
    TempDir dir;
    CatalogueFiles files(dir.path());
    files.Open();
    // Unlocked, so that each Open below takes the lock afresh.
    files.Unlock();
    // A path leaving the folder, a record with too few names, and an empty file.
    const std::vector<std::string> records = {"GYC1\n../glyA1B2.tmp\nglyC3D4.tmp\n", "GYC1\nglyA1B2.tmp\n", ""};
    for (const std::string &record : records) {
        writeAll(dir.file("glyra.cmt"), record);
        try {
            files.Open();
            ADD_FAILURE() << "opened";
        } catch (const EDamagedCatalogue &e) {
            EXPECT_EQ(e.what(), dir.path() + "/glyra.cmt is damaged; the catalogue was left as it is");
        }
        files.Unlock();
        EXPECT_EQ(readAll(dir.file("glyra.cmt")), record);
    }
}

namespace {

// The path an open descriptor was opened under.
std::string pathOfDescriptor(int fd)
{
    std::error_code ec;
    // On Linux, the descriptor's link under /proc names its file; an error gives an empty path.
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// Makes system calls on the files whose path contains `match` fail with an
// error, as a failing disk would; the real calls come back when the scope
// ends. Captureless functions, so the state is static.
class InjectedFaults {
public:
    InjectedFaults() = default;
    // Restores the real system calls when the scope ends.
    ~InjectedFaults() { systemCalls() = realSystemCalls(); }
    InjectedFaults(const InjectedFaults &) = delete;

    void failStat(const std::string &match, int error = EIO)
    {
        s_statMatch = match;
        s_error = error;
        // The lambda captures nothing, so it reads the match and the error from the static fields.
        systemCalls().stat = [](const char *path, struct stat *st) {
            if (std::string_view(path).find(s_statMatch) != std::string_view::npos) {
                errno = s_error;
                return -1;
            }
            return ::stat(path, st);
        };
    }
    // A read of the file at one offset fails.
    void failReadAt(const std::string &match, off_t offset)
    {
        s_readMatch = match;
        s_readOffset = offset;
        systemCalls().pread = [](int fd, void *buffer, size_t count, off_t at) -> ssize_t {
            // Only the one offset fails, so reads of the other records work.
            if (at == s_readOffset && pathOfDescriptor(fd).ends_with(s_readMatch)) {
                errno = EIO;
                return -1;
            }
            return ::pread(fd, buffer, count, at);
        };
    }
    // Flushing a folder fails.
    void failFolderSync()
    {
        systemCalls().fsync = [](int fd) {
            struct stat st;
            // Only directory descriptors fail; flushes of files go through.
            if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                errno = EIO;
                return -1;
            }
            return ::fsync(fd);
        };
    }

private:
    static inline std::string s_statMatch, s_readMatch;
    static inline int s_error = EIO;
    static inline off_t s_readOffset = -1;
};

std::vector<std::pair<std::string, std::string>> folderContents(const std::string &folder)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &name : folderEntries(folder))
        out.emplace_back(name, readAll(folder + "/" + name));
    return out;
}

} // namespace

// A status that cannot be read is not "no such file": the opening, an add, a
// compaction and the completion of an interrupted one stop with the system's
// message and change nothing.
TEST_F(CatalogueCompaction, AFailedStatusLookChangesNothing)
{
    TGlyraPicture picture;
    picture.LoadFromFile(testFile("rgb24.bmp"));
    struct Case {
        const char *what;
        const char *file;
        std::function<void(CatalogueFiles &)> run;
    };
    const std::vector<Case> cases = {
        {"open for an add", "glyra.lst", [](CatalogueFiles &f) { f.Open(); }},
        {"open for reading", "glyra.lst", [](CatalogueFiles &f) { f.Open(LockMode::Shared); }},
        {"open for reading", "glyra.dat", [](CatalogueFiles &f) { f.Open(LockMode::Shared); }},
        {"add", "glyra.dat", [&](CatalogueFiles &f) { f.AppendPicture(picture); }},
        {"compact", "glyra.dat",
         [](CatalogueFiles &f) {
             f.DataChanged = true;
             f.CompactDataFile();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " with " + c.file);
        const auto before = folderContents(dir.path());
        CatalogueFiles files(dir.path());
        // An add and a compaction need an opened catalogue before the fault is set; the other
        // cases start unopened.
        if (std::string(c.what) == "add" || std::string(c.what) == "compact")
            files.Open();
        const std::vector<int32_t> offsetsBefore = offsets(files);
        InjectedFaults faults;
        // The leading slash makes the pattern match the file's name after a folder separator.
        faults.failStat(std::string("/") + c.file);
        try {
            c.run(files);
            ADD_FAILURE() << "no error";
        } catch (const EFileError &e) {
            EXPECT_EQ(e.what(), "Cannot examine file " + dir.path() + "/" + c.file + ": Input/output error");
        }
        EXPECT_EQ(folderContents(dir.path()), before);
        // Unopened cases have no offsets to compare.
        if (!offsetsBefore.empty())
            EXPECT_EQ(offsets(files), offsetsBefore);
    }
}

TEST_F(CatalogueCompaction, AFailedStatusLookStopsTheCompletionOfACommit)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto files = openWithDeletions();
        // The child dies at ReplaceData, after the commit record was written.
        files->FaultHook = [](CompactStep step, int) {
            if (step == CompactStep::ReplaceData)
                ::_exit(0);
        };
        files->CompactDataFile();
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto interrupted = folderContents(dir.path());
    ASSERT_EQ(interrupted.size(), 5u) << "glyra.cmt, the old pair and the two new files";
    {
        InjectedFaults faults;
        // With status failing on the temporary files, the commit cannot be completed; both modes
        // must throw and leave all five files.
        faults.failStat(".glyra~");
        for (LockMode mode : {LockMode::Exclusive, LockMode::Shared}) {
            CatalogueFiles files(dir.path());
            EXPECT_THROW(files.Open(mode), EFileError);
            EXPECT_EQ(folderContents(dir.path()), interrupted);
        }
    }
    CatalogueFiles files(dir.path());
    // With the real calls back, the next writer completes the commit: only the pair remains,
    // holding all seven items.
    files.Open();
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"glyra.dat", "glyra.lst"}));
    EXPECT_EQ(files.Topics.TotalBmpCount(), 7);
    expectEveryItemIsItsPicture(files);
}

// A read that fails is no damaged record: --drop-damaged must not drop it.
TEST_F(CatalogueCompaction, AFailedReadStopsTheCompactionAlsoWhenDroppingDamaged)
{
    auto files = openWithDeletions();
    const auto before = folderContents(dir.path());
    const std::vector<int32_t> offsetsBefore = offsets(*files);
    InjectedFaults faults;
    // The read of python.ico's record is the one that fails.
    faults.failReadAt("/glyra.dat", files->Topics.Bmp(1, 0)->Offset);
    CompactOptions drop;
    drop.DropDamaged = true;
    try {
        files->CompactDataFile(nullptr, drop);
        ADD_FAILURE() << "no error";
    } catch (const EFileError &e) {
        // The error is the read's own rather than a damaged-record report, so nothing is dropped.
        EXPECT_EQ(e.what(), "Cannot read file " + dir.path() + "/glyra.dat: Input/output error");
    }
    EXPECT_EQ(folderContents(dir.path()), before);
    EXPECT_EQ(offsets(*files), offsetsBefore);
    EXPECT_TRUE(files->DataChanged);
}

TEST_F(CatalogueCompaction, AFolderThatCannotBeFlushedIsReported)
{
    CatalogueFiles files(dir.path());
    files.Open();
    files.Topics.Topics(0)->Name = "Renamed";
    InjectedFaults faults;
    faults.failFolderSync();
    try {
        // SaveList flushes the folder, and that failure must come back as EWriteError.
        files.SaveList();
        ADD_FAILURE() << "no error";
    } catch (const EWriteError &e) {
        EXPECT_EQ(e.what(), "Cannot flush folder " + dir.path() + ": Input/output error");
    }
}
