/*
 * Shared helpers for glyra-tool commands: turning UTF-8 arguments into single-byte names through
 * toolbox::unicodeToCp1252, opening a catalogue with its exceptions mapped to Failure exit codes,
 * and resolving a topic or item argument by name or by "#N" position. LoadItemPicture chains these
 * steps. It opens the catalogue with a shared lock, finds the topic and then the item, and reads
 * that item's picture from the data file. The name is tried before the position, so a topic
 * literally named "#2" wins over the second topic.
 */
#include "toolcommon.h"

#include "glyra/fileio.h"
#include "toolbox/ansi.h"

namespace glyra::tool {

namespace {

// A "#N" argument, 1-based; 0 when the text is not of that form.
int hashIndex(const std::string &arg)
{
    // Ten characters at most leave nine digits, so n stays at or below 999,999,999 and fits in an
    // int. "#" alone and "#0" both give 0, which callers reject.
    if (arg.size() < 2 || arg[0] != '#' || arg.size() > 10)
        return 0;
    int n = 0;
    for (size_t i = 1; i < arg.size(); ++i) {
        if (arg[i] < '0' || arg[i] > '9')
            return 0;
        n = n * 10 + (arg[i] - '0');
    }
    return n;
}

} // namespace

bool fromUtf8(const std::string &utf8, std::string &ansi)
{
    ansi.clear();
    for (size_t i = 0; i < utf8.size();) {
        // The lead byte fixes the sequence length. For example, "é" is C3 A9: cp starts as 0x03,
        // then becomes 0x03 << 6 | 0x29 = 0xE9.
        const unsigned char c = utf8[i];
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
        } else {
            return false;
        }
        // A sequence cut off at the end of the text fails the whole conversion.
        if (i + len > utf8.size())
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((utf8[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (utf8[i + k] & 0x3F);
        }
        uint8_t byte;
        // One code point with no single-byte equivalent fails the whole conversion, leaving `ansi`
        // partly filled.
        if (!toolbox::unicodeToCp1252(cp, byte))
            return false;
        ansi += char(byte);
        i += len;
    }
    return true;
}

void loadCatalogue(CatalogueFiles &files, LockMode mode)
{
    // Checking the folder first reports a missing folder by its own name, with ExitMissing,
    // instead of whatever Open would throw.
    if (!folderExists(files.DataFolder()))
        throw Failure{ExitMissing, "no such folder: " + files.DataFolder()};
    try {
        if (files.Open(mode) == LoadListResult::BadSignature)
            throw Failure{ExitBadList, files.ListFileName() + ": Bad data file"};
    } catch (const ECatalogueInUse &e) {
        throw Failure{ExitInUse, e.what()};
    } catch (const EDamagedCatalogue &e) {
        throw Failure{ExitDamaged, e.what()};
    } catch (const EReadError &e) {
        throw Failure{ExitBadList, files.ListFileName() + ": " + e.what()};
    } catch (const EFOpenError &e) {
        throw Failure{ExitMissing, e.what()};
    }
}

int findTopic(const TTopicList &topics, const std::string &arg)
{
    std::string name;
    // When the argument cannot be converted, the name search is skipped and only the "#N" form can
    // match.
    if (fromUtf8(arg, name))
        for (int i = 0; i < topics.Count(); ++i)
            if (topics.Topics(i)->Name == name)
                return i;
    const int n = hashIndex(arg);
    if (n >= 1 && n <= topics.Count())
        return n - 1;
    return -1;
}

int findItem(const TTopic &topic, const std::string &arg)
{
    std::string name;
    if (fromUtf8(arg, name))
        for (int i = 0; i < topic.Items.Count(); ++i)
            if (topic.Items.Items(i)->Name == name)
                return i;
    const int n = hashIndex(arg);
    if (n >= 1 && n <= topic.Items.Count())
        return n - 1;
    return -1;
}

TGlyraPicture LoadItemPicture(const std::string &dir, const std::string &topicArg, const std::string &itemArg)
{
    CatalogueFiles files(dir);
    loadCatalogue(files, LockMode::Shared);
    const int t = findTopic(files.Topics, topicArg);
    if (t < 0)
        throw Failure{ExitUnknownName, "no topic " + topicArg};
    const int i = findItem(*files.Topics.Topics(t), itemArg);
    if (i < 0)
        throw Failure{ExitUnknownName, "no item " + itemArg + " in topic " + topicArg};
    const TBmp *bmp = files.Topics.Bmp(t, i);
    // An offset of 0 marks an item without a picture record in the data file.
    if (bmp->Offset == 0)
        throw Failure{ExitFailed, "item " + itemArg + " has no picture record"};
    TGlyraPicture picture;
    picture.LoadFromDataFile(files.DataFileName(), bmp->Offset);
    return picture;
}

} // namespace glyra::tool
