#pragma once
// A file-backed registry with two hives, kept on disk as regedit export text
// ("Windows Registry Editor Version 5.00", [KEY], "name"="value"). Key and value
// names compare case-insensitively. Every change re-reads the hive under a lock
// and writes it back atomically, so two processes writing one after the other
// lose nothing. Root folder: $TOOLBOX_REGISTRY_ROOT, else windowsDirectory()/registry.
#include "toolbox/exception.h"

#include <optional>
#include <string>
#include <vector>

namespace toolbox {

enum class RegistryHive { LocalMachine, CurrentUser };

class RegistryError : public Exception {
public:
    using Exception::Exception;
};

std::string registryRoot();
std::string registryHiveFile(RegistryHive hive);

class Registry {
public:
    explicit Registry(RegistryHive hive = RegistryHive::CurrentUser);

    // Key paths use "\" between names; a leading "\" is ignored.
    bool openKey(const std::string &key, bool canCreate);
    void closeKey();
    const std::string &currentPath() const { return m_current; }

    bool keyExists(const std::string &key) const;
    bool valueExists(const std::string &name) const;
    std::optional<std::string> readString(const std::string &name) const; // nullopt when missing
    void writeString(const std::string &name, const std::string &value);
    bool deleteValue(const std::string &name);
    bool deleteKey(const std::string &key); // with its subkeys
    std::vector<std::string> getValueNames() const;
    std::vector<std::string> getKeyNames() const;

private:
    RegistryHive m_hive;
    std::string m_current; // full key path of the open key, "" when none
};

} // namespace toolbox
