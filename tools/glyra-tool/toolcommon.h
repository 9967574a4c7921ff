#pragma once
// What glyra-tool's commands share: exit codes, failures, opening a catalogue
// under its lock, and finding topics and items by name or "#N".
#include "glyra/catfiles.h"
#include "glyra/picture.h"

#include <string>

namespace glyra::tool {

enum ExitCode {
    ExitOk = 0,
    ExitDamaged = 1,     // check found records that do not decode
    ExitUsage = 2,
    ExitMissing = 3,     // folder or file missing, cannot be opened
    ExitBadList = 4,     // list file with a wrong signature or damaged
    ExitUnknownName = 5, // no such topic or item
    ExitFailed = 6,      // any other error
    ExitInUse = 7,       // another program holds the catalogue
};

struct Failure {
    ExitCode code;
    std::string message;
};

// False when the text holds a character that Windows-1252 lacks.
bool fromUtf8(const std::string &utf8, std::string &ansi);

// Opens the catalogue of a folder under its lock. A reader (Shared)
// creates nothing; both finish an interrupted compaction.
void loadCatalogue(CatalogueFiles &files, LockMode mode);

// A topic or item by its name, else by "#N" counted from 1; -1 when none.
int findTopic(const TTopicList &topics, const std::string &arg);
int findItem(const TTopic &topic, const std::string &arg);

// The picture of an item, read under a shared lock.
TGlyraPicture LoadItemPicture(const std::string &dir, const std::string &topicArg, const std::string &itemArg);

} // namespace glyra::tool
