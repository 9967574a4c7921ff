#pragma once
// INI profile files with the semantics of the Windows profile functions:
// section and key names compare case-insensitively, missing values give the
// caller's default, and whatever the file holds that we do not touch is kept.
// Every write replaces the file atomically at once, like WritePrivateProfileString;
// a failed write throws IniFileError("Unable to write to <path>").
#include "toolbox/exception.h"

#include <string>
#include <vector>

namespace toolbox {

class IniFileError : public Exception {
public:
    using Exception::Exception;
};

class IniFile {
public:
    explicit IniFile(std::string path);
    const std::string &fileName() const { return m_path; }

    std::string readString(const std::string &section, const std::string &key, const std::string &def) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int readInteger(const std::string &section, const std::string &key, int def) const;
    // "1"/"0"; any non-zero number is true.
    bool readBool(const std::string &section, const std::string &key, bool def) const;

    void writeString(const std::string &section, const std::string &key, const std::string &value);
    void writeInteger(const std::string &section, const std::string &key, int value);
    void writeBool(const std::string &section, const std::string &key, bool value);

    bool sectionExists(const std::string &section) const;
    bool valueExists(const std::string &section, const std::string &key) const;
    // Key names of a section in file order, spelled as in the file.
    std::vector<std::string> readSection(const std::string &section) const;
    std::vector<std::string> readSections() const;
    void eraseSection(const std::string &section);
    void deleteKey(const std::string &section, const std::string &key);

    // Batches writes: the file is written once when the outermost batch ends.
    void beginUpdate();
    void endUpdate();

    // Re-reads the file from disk (another process may have changed it).
    void reload();

private:
    struct Line {
        std::string text; // the line as read, without its line ending
    };
    int findSection(const std::string &section) const;          // index of the header line or -1
    int sectionEnd(int header) const;                            // first line after the section
    int findKey(int header, const std::string &key) const;      // line index or -1
    void save();

    std::string m_path;
    std::vector<std::string> m_lines;
    bool m_crlf = true;
    int m_updateDepth = 0;
    bool m_dirty = false;
};

} // namespace toolbox
