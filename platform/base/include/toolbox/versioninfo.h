#pragma once
// Version resources: the VS_VERSIONINFO block of a program file (a fixed part
// with the binary versions and flags, string tables per translation, and the
// translation list), the calls that find and read it, and TVersionInfo, which
// reads one file's block once and answers questions about it.
//
// On Linux the block is kept in an ELF section of its own (kVersionSection),
// put there at build time by toolbox_add_version_resource() (platform/base's
// CMakeLists.txt).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace toolbox {

inline constexpr const char *kVersionSection = ".tbversion";

// VS_FIXEDFILEINFO, as stored (little-endian).
struct VSFixedFileInfo {
    uint32_t dwSignature; // 0xFEEF04BD
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS, dwFileVersionLS;
    uint32_t dwProductVersionMS, dwProductVersionLS;
    uint32_t dwFileFlagsMask, dwFileFlags;
    uint32_t dwFileOS, dwFileType, dwFileSubtype;
    uint32_t dwFileDateMS, dwFileDateLS;
};
static_assert(sizeof(VSFixedFileInfo) == 52);

enum : uint32_t {
    VS_FFI_SIGNATURE = 0xFEEF04BD,
    VS_FFI_STRUCVERSION = 0x00010000,
    VS_FFI_FILEFLAGSMASK = 0x3F,
    VS_FF_DEBUG = 0x01,
    VS_FF_PRERELEASE = 0x02,
    VOS__WINDOWS32 = 0x04,
    VFT_APP = 0x01,
};

// What goes into a block.
struct VersionResource {
    uint16_t fileVersion[4] = {0, 0, 0, 0};    // major, minor, release, build
    uint16_t productVersion[4] = {0, 0, 0, 0};
    uint32_t fileFlags = 0;
    uint32_t fileOS = VOS__WINDOWS32;
    uint32_t fileType = VFT_APP;
    uint16_t language = 0x0409; // US English
    uint16_t codePage = 0x04E4; // Windows-1252
    std::vector<std::pair<std::string, std::string>> strings; // UTF-8 name, value
};
std::vector<uint8_t> buildVersionResource(const VersionResource &resource);

// The system calls, as on Windows. Size 0: the file has no resource (or
// cannot be read). The read fills at most len bytes and returns false when the
// resource cannot be read completely.
uint32_t GetFileVersionInfoSize(const std::string &fileName, uint32_t &handle);
bool GetFileVersionInfo(const std::string &fileName, uint32_t handle, uint32_t len, void *data);
// Looks a path up in a block of `size` bytes: "\" gives the fixed part,
// "\VarFileInfo\Translation" the translation list, "\StringFileInfo\<key>\<name>"
// a string value (UTF-16, zero-terminated; len counts characters). Names
// compare without regard to case. Damaged blocks give false.
bool VerQueryValue(const void *block, uint32_t size, const std::string &subBlock, const void *&buffer, uint32_t &len);

class TVersionInfo {
public:
    // Reads the file's resource; errors while reading are passed on.
    explicit TVersionInfo(const std::string &fileName);
    ~TVersionInfo();
    TVersionInfo(const TVersionInfo &) = delete;
    TVersionInfo &operator=(const TVersionInfo &) = delete;

    bool Valid() const { return m_valid; }
    uint32_t Size() const { return m_size; }
    const std::string &FileName() const { return m_fileName; }

    // 8 upper-case hex digits, language then code page; empty when there is none.
    std::string TranslationKey() const;
    // The value in the string table of TranslationKey(), UTF-8; empty when absent.
    std::string StringValue(const std::string &name) const;
    std::string Comments() const { return StringValue("Comments"); }
    std::string LegalCopyright() const { return StringValue("LegalCopyright"); }
    // "ProductVersion", else (when valid) the fixed product version as "%d.%d.%d.%d".
    std::string ProductVersion() const;
    // The fixed part, or null when not valid.
    const VSFixedFileInfo *FixedFileInfo() const;

private:
    std::string m_fileName;
    bool m_valid = false;
    uint32_t m_handle = 0;
    uint32_t m_size = 0;
    std::unique_ptr<uint8_t[]> m_buffer;
};

} // namespace toolbox
