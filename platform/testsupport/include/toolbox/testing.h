#pragma once
// Small helpers shared by the test executables.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace toolbox::testing {

// A fresh folder removed with its contents when the test ends.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "toolbox-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
}

// While it lives, the calling thread (and the threads it starts) obeys file
// permissions even as root: the capability that lets root open any file for
// writing is dropped from the effective set, and given back at the end. So a
// test that a read-only file is only read can fail as root too.
class PermissionsObeyed {
public:
    PermissionsObeyed()
    {
#ifdef __linux__
        if (syscall(SYS_capget, &m_header, m_saved) == 0) {
            __user_cap_data_struct dropped[2] = {m_saved[0], m_saved[1]};
            dropped[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
            m_dropped = syscall(SYS_capset, &m_header, dropped) == 0;
        }
#endif
    }
    ~PermissionsObeyed()
    {
#ifdef __linux__
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
#endif
    }
    PermissionsObeyed(const PermissionsObeyed &) = delete;
    PermissionsObeyed &operator=(const PermissionsObeyed &) = delete;

private:
#ifdef __linux__
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
#endif
};

} // namespace toolbox::testing
