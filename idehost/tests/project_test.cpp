// Projects: the uses clause of a .dpr or .lpr and the units it resolves to.
#include "project.h"

#include "toolbox/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace idehost;
using toolbox::testing::TempDir;
using toolbox::testing::writeAll;

namespace {

std::string entries(const std::string &source)
{
    std::string out;
    for (const TUsesEntry &e : ParseUsesClause(source)) {
        out += e.Name;
        if (!e.InPath.empty())
            out += " in " + e.InPath;
        if (!e.FormName.empty())
            out += " {" + e.FormName + "}";
        out += ";";
    }
    return out;
}

} // namespace

TEST(Project, UsesClauseEntries)
{
    const struct {
        const char *source, *expected;
    } cases[] = {
        {"program P;\r\nuses\r\n  Forms,\r\n  Unit1 in 'Unit1.pas' {Form1},\r\n  Data in 'sub\\Data.pas' "
         "{DataModule1: TDataModule};\r\n{$R *.RES}\r\nbegin\r\nend.",
         "Forms;Unit1 in Unit1.pas {Form1};Data in sub\\Data.pas {DataModule1};"},
        // Lazarus: directives inside the clause, dotted names, comments of every form.
        {"program lp;\n{$mode objfpc}\nuses\n  {$IFDEF UNIX}cthreads,{$ENDIF}\n  Interfaces, // the widgetset\n"
         "  (* old *) System.SysUtils, main;\nbegin end.",
         "cthreads;Interfaces;System.SysUtils;main;"},
        // "uses" in a comment or a string does not count; a quote is doubled.
        {"program q; { uses Fake; } const S = 'uses X'; uses A in 'it''s.pas';", "A in it's.pas;"},
        // A unit has no project uses clause.
        {"unit U; interface implementation uses Other; end.", ""},
        // Broken clauses end quietly with what was read.
        {"program r; uses A, B in ;", "A;"},
        {"program s; uses", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(entries(c.source), c.expected);
    }
}

TEST(Project, UnitsResolveBesideTheProject)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    writeAll(dir.file("Project1.dpr"),
             "program Project1;\r\nuses\r\n  Forms,\r\n  Main in 'Main.pas' {frmMain},\r\n"
             "  Tools in 'sub\\Tools.pas',\r\n  Missing in 'gone.pas',\r\n  helpers,\r\n  Shapes;\r\nbegin\r\nend.\r\n");
    writeAll(dir.file("HELPERS.PAS"), "unit helpers;");
    writeAll(dir.file("shapes.pp"), "unit Shapes;");
    const std::vector<TProjectUnit> units = ReadProjectUnits(dir.file("Project1.dpr"));
    ASSERT_EQ(units.size(), 5u);
    const struct {
        const char *unit, *file, *form;
    } expected[] = {
        {"Main", "Main.pas", "frmMain"}, {"Tools", "sub/Tools.pas", ""}, {"Missing", "gone.pas", ""},
        {"helpers", "HELPERS.PAS", ""},  {"Shapes", "shapes.pp", ""},
    };
    for (size_t i = 0; i < units.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(units[i].UnitName, expected[i].unit);
        EXPECT_EQ(units[i].FileName, dir.file(expected[i].file));
        EXPECT_EQ(units[i].FormName, expected[i].form);
    }
    EXPECT_THROW(ReadProjectUnits(dir.file("none.dpr")), EProjectError);
}
