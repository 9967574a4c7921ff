/*
 * Tests Registry, which keeps each hive as a text file in .reg export format under the folder
 * named by TOOLBOX_REGISTRY_ROOT. The fixture points that variable at a fresh temporary folder for
 * each test. The tests cover creating nested keys, escaping, lookups without regard to case, value
 * order, deleting, keeping values of other types, and concurrent writers in separate processes.
 */
#include "toolbox/registry.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace toolbox;
using toolbox::testing::readAll;
using toolbox::testing::TempDir;

class RegistryTest : public ::testing::Test {
protected:
    // Every Registry made during the test reads and writes its hive files in this test's own
    // temporary folder.
    void SetUp() override { ::setenv("TOOLBOX_REGISTRY_ROOT", dir.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("TOOLBOX_REGISTRY_ROOT"); }
    TempDir dir;
};

TEST_F(RegistryTest, CreateReadBackAfterReopenAndDelete)
{
    {
        Registry reg(RegistryHive::CurrentUser);
        // Opening without create fails for a missing key. With create, each missing parent key is
        // added too, and each gets its own header in the file.
        EXPECT_FALSE(reg.openKey("\\SOFTWARE\\Borland\\Delphi\\3.0\\Experts", false));
        ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Borland\\Delphi\\3.0\\Experts", true));
        reg.writeString("Trovix", "C:\\Delphi 3\\BIN\\TROVIX3.DLL");
        reg.writeString("Quote", "say \"hi\"");
    }
    EXPECT_EQ(readAll(registryHiveFile(RegistryHive::CurrentUser)),
              "Windows Registry Editor Version 5.00\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE]\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Borland]\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Delphi]\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Delphi\\3.0]\r\n"
              "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Borland\\Delphi\\3.0\\Experts]\r\n"
              "\"Trovix\"=\"C:\\\\Delphi 3\\\\BIN\\\\TROVIX3.DLL\"\r\n"
              "\"Quote\"=\"say \\\"hi\\\"\"\r\n");

    Registry again(RegistryHive::CurrentUser);
    // Key paths match without regard to case and work with or without the leading backslash.
    ASSERT_TRUE(again.openKey("software\\BORLAND\\delphi\\3.0\\experts", false));
    EXPECT_EQ(again.readString("TROVIX").value_or("?"), "C:\\Delphi 3\\BIN\\TROVIX3.DLL");
    EXPECT_EQ(again.readString("quote").value_or("?"), "say \"hi\"");
    EXPECT_FALSE(again.readString("Missing").has_value());
    // Names come back in insertion order with their stored spelling.
    EXPECT_EQ(again.getValueNames(), (std::vector<std::string>{"Trovix", "Quote"}));
    EXPECT_TRUE(again.deleteValue("trovix"));
    // A second delete finds nothing and reports false.
    EXPECT_FALSE(again.deleteValue("trovix"));
    EXPECT_FALSE(again.valueExists("Trovix"));

    // The other hive is a separate file.
    Registry machine(RegistryHive::LocalMachine);
    EXPECT_FALSE(machine.keyExists("\\SOFTWARE\\Borland"));

    again.closeKey();
    ASSERT_TRUE(again.openKey("\\Software\\Borland", false));
    EXPECT_EQ(again.getKeyNames(), (std::vector<std::string>{"Delphi"}));
    // Deleting a key removes its subkeys too, and the parent stays.
    EXPECT_TRUE(again.deleteKey("\\SOFTWARE\\Borland\\Delphi"));
    EXPECT_FALSE(again.keyExists("\\SOFTWARE\\Borland\\Delphi\\3.0\\Experts"));
    EXPECT_TRUE(again.keyExists("\\SOFTWARE\\Borland"));
}

TEST_F(RegistryTest, KeepsValuesOfOtherTypes)
{
    toolbox::testing::writeAll(registryHiveFile(RegistryHive::LocalMachine),
                               "Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n@=\"default\"\r\n\"N\"=dword:00000001\r\n");
    Registry reg(RegistryHive::LocalMachine);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\X", false));
    EXPECT_EQ(reg.readString("").value_or("?"), "default");
    EXPECT_FALSE(reg.readString("N").has_value());
    reg.writeString("S", "v");
    // Writing keeps the dword line as it was and adds a header for the parent key SOFTWARE that
    // the hand-written file lacked.
    EXPECT_EQ(readAll(registryHiveFile(RegistryHive::LocalMachine)),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"
              "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n@=\"default\"\r\n\"N\"=dword:00000001\r\n\"S\"=\"v\"\r\n");
}

TEST_F(RegistryTest, TwoProcessesWritingLoseNothing)
{
    // Each child writes its own values while the other does too.
    pid_t kids[2];
    // Two forked children write 25 distinct values each into the same key and hive file.
    for (int k = 0; k < 2; ++k) {
        kids[k] = ::fork();
        if (kids[k] == 0) {
            Registry reg(RegistryHive::CurrentUser);
            reg.openKey("\\SOFTWARE\\Shared", true);
            for (int i = 0; i < 25; ++i)
                reg.writeString(toolbox::format("p%d_%d", k, i), "v");
            ::_exit(0);
        }
    }
    for (pid_t kid : kids) {
        int status = 0;
        ::waitpid(kid, &status, 0);
        // A zero status means the child exited normally with code 0.
        ASSERT_EQ(status, 0);
    }
    Registry reg(RegistryHive::CurrentUser);
    ASSERT_TRUE(reg.openKey("\\SOFTWARE\\Shared", false));
    // All 50 names present shows that neither process overwrote the other's values.
    EXPECT_EQ(reg.getValueNames().size(), 50u);
}
