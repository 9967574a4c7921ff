// glyra-tool: the catalogue's files from the command line, through the same
// code as the program.
#include "glyra/catfiles.h"
#include "glyra/datafile.h"
#include "glyra/fileio.h"
#include "glyra/lzrw.h"
#include "glyra/picture.h"
#include "render.h"
#include "thumbnail.h"
#include "toolcommon.h"
#include "toolbox/ansi.h"
#include "toolbox/version.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace glyra;
using namespace glyra::tool;

namespace {

// Printed on standard output for --help or -h, and on standard error by main when a Failure has
// ExitUsage and no message; render prints a shorter text of its own for its usage errors.
constexpr char kUsage[] =
    "usage: glyra-tool COMMAND DIR [ARGS]\n"
    "  list DIR                      topics and items: offset, kind, payload size\n"
    "  export DIR TOPIC ITEM OUT     write a picture's file (OUT \"-\" for standard output)\n"
    "  add DIR TOPIC FILE...         add .bmp, .ico, .emf and .wmf files to a topic\n"
    "                                (the topic is created when there is none of that name)\n"
    "  compact [--drop-damaged] DIR  rebuild glyra.dat with the listed records only;\n"
    "                                --drop-damaged leaves out (and lists) the items whose\n"
    "                                records are damaged or lost with a missing glyra.dat\n"
    "  check DIR                     decode every record; exit code 1 when one is damaged\n"
    "  render FILE OUT.png [WxH]     draw a picture file to a PNG (fitted into WxH)\n"
    "  render DIR TOPIC ITEM OUT.png [WxH]  the same for a catalogue item\n"
    "  thumbnail -s SIZE INPUT OUT.png  a file manager's thumbnail: fitted into SIZE,\n"
    "                                transparent, within 2 s and 256 MiB\n"
    "TOPIC and ITEM are names, or #N for the N-th one counted from 1.\n";

// Names are Windows-1252 bytes in the files and UTF-8 on the command line.
std::string toUtf8(const std::string &ansi, bool escapeControls)
{
    std::string out;
    // Each byte goes through the Windows-1252 table to one code point; that table stays within
    // U+FFFF, so one to three UTF-8 bytes cover every case below.
    for (unsigned char c : ansi) {
        const char32_t cp = toolbox::cp1252ToUnicode(c);
        // With escaping on, C0 controls, DEL, the C1 range and the backslash are escaped, so a
        // name cannot split the tab-separated lines or drive the terminal; a tab byte comes out as
        // the four characters \x09.
        if (escapeControls && (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == '\\')) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            // The backslash is doubled rather than hex-escaped, so a literal backslash and the
            // start of an escape can still be told apart.
            out += cp == '\\' ? "\\\\" : buf;
        } else if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            // Two-byte form 110xxxxx 10xxxxxx: the byte 0xF4 is U+00F4, giving 0xC0|0x03 = C3 and
            // 0x80|0x34 = B4, printed as ô.
            out += char(0xC0 | cp >> 6);
            out += char(0x80 | (cp & 0x3F));
        } else {
            // Three-byte form 1110xxxx 10xxxxxx 10xxxxxx; for example U+20AC gives E2 82 AC.
            out += char(0xE0 | cp >> 12);
            out += char(0x80 | (cp >> 6 & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string baseName(const std::string &path)
{
    // Only '/' counts as a separator: "dir/sub/pal8.bmp" gives "pal8.bmp", a path with no slash
    // comes back whole, and one ending in '/' gives an empty name.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Output that cannot be written is a failure, not a shorter listing.
void finishOutput()
{
    // Buffered lines may reach the stream only here, so both the flush result and the error flag
    // are checked; errno names the cause, such as "No space left on device" when standard output
    // is /dev/full.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw Failure{ExitFailed, std::string("cannot write to standard output: ") + std::strerror(errno)};
}

std::string itemPath(const std::string &topic, const std::string &item)
{
    return toUtf8(topic, true) + "/" + toUtf8(item, true);
}

// The data file's reader, or null with the reason in `error`.
std::unique_ptr<DataFileReader> openReader(const CatalogueFiles &files, std::string &error)
{
    // A failed open is not fatal here: list fails only when an item has a record to read, and
    // check reports the reason against each such item.
    try {
        return std::make_unique<DataFileReader>(files.DataFileName());
    } catch (const std::exception &e) {
        error = e.what();
        return nullptr;
    }
}

int cmdList(const std::string &dir)
{
    CatalogueFiles files(dir);
    // A shared lock, as list only reads; while another program holds the folder exclusively the
    // command ends as in use.
    loadCatalogue(files, LockMode::Shared);
    std::string readerError;
    std::unique_ptr<DataFileReader> reader = openReader(files, readerError);
    for (int t = 0; t < files.Topics.Count(); ++t) {
        const TTopic *topic = files.Topics.Topics(t);
        std::printf("%s\n", toUtf8(topic->Name, true).c_str());
        for (int i = 0; i < topic->Items.Count(); ++i) {
            const TBmp *bmp = topic->Items.Items(i);
            std::string kind = "none", size = "-";
            // Offset 0 marks an item without a record; it is listed with kind "none" and size "-"
            // and nothing is read.
            if (bmp->Offset != 0) {
                try {
                    // With no reader the saved open error is raised here, so it meets the same
                    // catches as a failed read below.
                    if (!reader)
                        throw EFOpenError(readerError);
                    const RecordHeader header = reader->ReadRecordHeader(bmp->Offset);
                    kind = KindName(header.kind);
                    size = std::to_string(header.payloadLength);
                } catch (const EFileError &) {
                    throw; // a failed read is not a damaged record
                } catch (const std::exception &e) {
                    // Any other error from the header read marks the record as damaged; the item
                    // is still listed, with the reason in the kind column, and the listing goes
                    // on.
                    kind = std::string("damaged (") + e.what() + ")";
                }
            }
            // One tab-indented line per item under its topic's line: name, offset, kind and
            // payload length.
            std::printf("\t%s\t%d\t%s\t%s\n", toUtf8(bmp->Name, true).c_str(), bmp->Offset, kind.c_str(), size.c_str());
        }
    }
    finishOutput();
    // The data file's problem goes to standard error after the complete listing, and the command
    // still ends with ExitOk.
    if (!files.DataFileProblem().empty())
        std::fprintf(stderr, "glyra-tool: %s\n", files.DataFileProblem().c_str());
    return ExitOk;
}

int cmdExport(const std::string &dir, const std::string &topicArg, const std::string &itemArg, const std::string &out)
{
    // TOPIC and ITEM, names or #N, are resolved by LoadItemPicture, which also raises the
    // not-found errors.
    const TGlyraPicture picture = LoadItemPicture(dir, topicArg, itemArg);
    // "-" writes the stored bytes unchanged to standard output; a short write or a failed flush is
    // ExitFailed.
    if (out == "-") {
        if (std::fwrite(picture.Data().data(), 1, picture.Data().size(), stdout) != picture.Data().size() ||
            std::fflush(stdout) != 0)
            throw Failure{ExitFailed, "cannot write to standard output"};
    } else {
        picture.SaveToFile(out);
    }
    return ExitOk;
}

int cmdAdd(const std::string &dir, const std::string &topicArg, const std::vector<std::string> &paths)
{
    std::string topicName;
    // Topic names are stored as Windows-1252, so one with characters outside it is a usage error
    // before any file is read.
    if (!fromUtf8(topicArg, topicName))
        throw Failure{ExitUsage, "the topic name has characters that Windows-1252 lacks: " + topicArg};
    // Every file is read and checked before the catalogue is touched.
    std::vector<TGlyraPicture> pictures(paths.size());
    std::vector<std::string> names(paths.size());
    for (size_t k = 0; k < paths.size(); ++k) {
        try {
            // bad_alloc passes through so main reports "Out of memory"; a file that cannot be
            // opened is ExitMissing; any other load error, such as an invalid bitmap or an unknown
            // extension, is ExitFailed with the path in front.
            pictures[k].LoadFromFile(paths[k]);
        } catch (const std::bad_alloc &) {
            throw;
        } catch (const EFOpenError &e) {
            throw Failure{ExitMissing, paths[k] + ": " + e.what()};
        } catch (const std::exception &e) {
            throw Failure{ExitFailed, paths[k] + ": " + e.what()};
        }
        if (!fromUtf8(baseName(paths[k]), names[k]))
            throw Failure{ExitUsage, paths[k] + ": the name has characters that Windows-1252 lacks"};
    }

    CatalogueFiles files(dir);
    // The exclusive lock is taken only after every file has loaded, so a bad input file never
    // locks or changes the catalogue.
    loadCatalogue(files, LockMode::Exclusive);
    // While the data file has a problem the whole add is refused with ExitDamaged, until compact
    // --drop-damaged has dropped the items it leaves unreachable.
    if (!files.DataFileProblem().empty())
        throw Failure{ExitDamaged, files.DataFileProblem() + "; nothing was added (compact --drop-damaged drops them)"};
    int t = -1;
    // The first topic whose Windows-1252 name matches exactly is used; the loop stops there.
    for (int i = 0; i < files.Topics.Count() && t < 0; ++i)
        if (files.Topics.Topics(i)->Name == topicName)
            t = i;
    const bool newTopic = t < 0;
    // A new topic exists only in memory until SaveList below.
    if (newTopic)
        t = files.Topics.Add(std::make_unique<TTopic>(topicName));
    // As in the program: records are appended one by one, the list is
    // written once afterwards, also when an append failed.
    std::string error;
    std::vector<int32_t> offsets;
    // Each record is appended and its offset given to a new item at once; the first failure stops
    // the loop and keeps its message.
    for (size_t k = 0; k < paths.size(); ++k) {
        try {
            offsets.push_back(files.AppendPicture(pictures[k]));
            files.Topics.Topics(t)->AddBmp(names[k], offsets.back());
        } catch (const std::bad_alloc &) {
            // Out of memory becomes a message rather than being rethrown, so records already
            // appended still get listed below.
            error = paths[k] + ": Out of memory";
            break;
        } catch (const std::exception &e) {
            error = paths[k] + ": " + e.what();
            break;
        }
    }
    // The list is saved only when at least one record went in; when the first append fails nothing
    // is saved, so a new topic is never written and "created topic" never printed.
    if (!offsets.empty()) {
        files.SaveList();
        if (newTopic)
            std::printf("created topic %s\n", topicArg.c_str());
        // Offsets follow the order of the arguments: in a new data file the first record is at 4
        // and the next at 4 plus the first record's encoded size.
        for (size_t k = 0; k < offsets.size(); ++k)
            std::printf("added %s at %d\n", baseName(paths[k]).c_str(), offsets[k]);
    }
    // The failure is raised only after the partial list is saved, so items appended before it stay
    // reachable.
    if (!error.empty())
        throw Failure{ExitFailed, error};
    finishOutput();
    return ExitOk;
}

void printDropped(const std::vector<DroppedItem> &dropped)
{
    for (const DroppedItem &item : dropped)
        std::printf("dropped %s: %s\n", itemPath(item.TopicName, item.ItemName).c_str(), item.Reason.c_str());
}

int cmdCompact(const std::string &dir, bool dropDamaged)
{
    CatalogueFiles files(dir);
    loadCatalogue(files, LockMode::Exclusive);
    if (!files.DataFileProblem().empty()) {
        // Without the flag nothing is changed; with it, the items that the data file's problem
        // makes unreachable are dropped from the list first and printed.
        if (!dropDamaged)
            throw Failure{ExitDamaged, files.DataFileProblem() + "; nothing was changed (--drop-damaged drops them)"};
        printDropped(files.DropUnreachableItems());
    }
    // Measured after any drop, through a new reader; a catalogue whose data file was missing
    // reports 4 bytes here.
    const uint64_t before = DataFileReader(files.DataFileName()).size();
    CompactOptions options;
    options.DropDamaged = dropDamaged;
    std::vector<DroppedItem> dropped;
    try {
        // With DropDamaged off, a damaged record aborts the whole compaction as EDamagedRecord;
        // with it on, the damaged items come back in the returned list instead.
        dropped = files.CompactDataFile(nullptr, options);
    } catch (const EDamagedRecord &e) {
        // The message names the damaged item, and the data and list files stay byte for byte as
        // they were.
        throw Failure{ExitDamaged, "cannot compact: " + itemPath(e.TopicName, e.ItemName) + " is damaged (" +
                                       e.Reason + "); nothing was changed (--drop-damaged drops it)"};
    }
    printDropped(dropped);
    // From what was written: the compaction is complete whatever a look at
    // the file would say now.
    const uint64_t after = files.CompactedSize();
    // For example "glyra.dat: 4 -> 4 bytes" for a data file holding no records.
    std::printf("%s: %llu -> %llu bytes\n", kDataFileName, static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(after));
    finishOutput();
    return ExitOk;
}

int cmdCheck(const std::string &dir)
{
    CatalogueFiles files(dir);
    loadCatalogue(files, LockMode::Shared);
    int good = 0, bad = 0;
    if (!files.DataFileProblem().empty()) {
        std::printf("%s\n", files.DataFileProblem().c_str());
        // With the data file unusable no record is read: every item it leaves unreachable counts
        // as damaged and none as sound.
        bad = files.UnreachableItems();
    } else {
        std::string readerError;
        // Without a reader every item with a record gets the open error as its only problem.
        std::unique_ptr<DataFileReader> reader = openReader(files, readerError);
        // Two items naming one record: a new picture would show under both.
        std::map<int32_t, std::pair<int, int>> owner;
        for (int t = 0; t < files.Topics.Count(); ++t)
            for (int i = 0; i < files.Topics.Topics(t)->Items.Count(); ++i) {
                const TBmp *bmp = files.Topics.Bmp(t, i);
                if (bmp->Offset == 0)
                    continue;
                std::vector<std::string> problems =
                    reader ? VerifyRecord(*reader, bmp->Offset) : std::vector<std::string>{readerError};
                // The first item seen at an offset owns it; each later item there is damaged and
                // names that owner, while the owner counts as sound if its record verifies.
                const auto [first, isNew] = owner.emplace(bmp->Offset, std::make_pair(t, i));
                if (!isNew) {
                    const auto [ft, fi] = first->second;
                    problems.push_back("shares its record with " +
                                       itemPath(files.Topics.Topics(ft)->Name, files.Topics.Bmp(ft, fi)->Name));
                }
                // Items with offset 0 were skipped above and are counted neither sound nor
                // damaged.
                if (problems.empty()) {
                    ++good;
                    continue;
                }
                ++bad;
                // One line per damaged item, problems joined by "; ", for example "T/again.bmp
                // (offset 4): shares its record with T/pal8.bmp".
                std::printf("%s (offset %d):", itemPath(files.Topics.Topics(t)->Name, bmp->Name).c_str(),
                            bmp->Offset);
                for (size_t k = 0; k < problems.size(); ++k)
                    std::printf("%s %s", k ? ";" : "", problems[k].c_str());
                std::printf("\n");
            }
    }
    std::printf("%d records sound, %d damaged\n", good, bad);
    finishOutput();
    // ExitDamaged when any item is damaged, even though every record was read.
    return bad ? ExitDamaged : ExitOk;
}

int run(const std::vector<std::string> &args)
{
    // --version, --help and -h count only as the sole argument.
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("glyra-tool " TOOLBOX_VERSION);
        return ExitOk;
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return ExitOk;
    }
    // Fewer than two arguments is a Failure with no message, which main prints as the usage text.
    if (args.size() < 2)
        throw Failure{ExitUsage, ""};
    const std::string &cmd = args[0];
    // render and thumbnail get everything after the command and do their own parsing and error
    // printing, so their argument counts are not checked here.
    if (cmd == "render")
        return cmdRender(std::vector<std::string>(args.begin() + 1, args.end()));
    if (cmd == "thumbnail")
        return cmdThumbnail(std::vector<std::string>(args.begin() + 1, args.end()));
    // For the other commands args[1] is the folder, except compact --drop-damaged, where the flag
    // comes first and the folder is args[2].
    const std::string &dir = args[1];
    if (cmd == "list" && args.size() == 2)
        return cmdList(dir);
    if (cmd == "export" && args.size() == 5)
        return cmdExport(dir, args[2], args[3], args[4]);
    if (cmd == "add" && args.size() >= 4)
        return cmdAdd(dir, args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    if (cmd == "compact" && args.size() == 2)
        return cmdCompact(dir, false);
    if (cmd == "compact" && args.size() == 3 && args[1] == "--drop-damaged")
        return cmdCompact(args[2], true);
    if (cmd == "check" && args.size() == 2)
        return cmdCheck(dir);
    // A known command with the wrong number of arguments also ends here as a usage error.
    throw Failure{ExitUsage, ""};
}

} // namespace

int main(int argc, char **argv)
{
    // A file-size limit then fails the write with "File too large" instead of
    // ending the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Failure &f) {
        // Only an empty usage Failure shows the usage text; every other Failure prints its message
        // after "glyra-tool: ".
        if (f.code == ExitUsage && f.message.empty())
            std::fputs(kUsage, stderr);
        else
            std::fprintf(stderr, "glyra-tool: %s\n", f.message.c_str());
        return f.code;
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "glyra-tool: Out of memory\n");
        return ExitFailed;
    } catch (const ECatalogueInUse &e) {
        std::fprintf(stderr, "glyra-tool: %s\n", e.what());
        return ExitInUse;
    } catch (const EFOpenError &e) {
        std::fprintf(stderr, "glyra-tool: %s\n", e.what());
        return ExitMissing;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "glyra-tool: %s\n", e.what());
        return ExitFailed;
    }
}
