/*
 * Reads and writes the catalogue's INI settings and form placement. ReadSettings fills
 * GlyraSettings from the file, using defaults for missing keys and replacing out-of-range values.
 * WriteSettings writes options, and the placement when one is given, inside one
 * beginUpdate/endUpdate pair. Placement rectangles are stored as four comma-separated integers
 * through parseFour and formatFour.
 */
#include "glyra/settings.h"

#include "glyra/fileio.h"
#include "toolbox/exception.h"
#include "toolbox/inifile.h"

#include <cstdio>

namespace glyra {

namespace {

constexpr char kLang[] = "Lang";
constexpr char kOptions[] = "Options";

bool parseFour(const std::string &text, int (&v)[4])
{
    int a, b, c, d;
    char tail;
    // The extra %c makes trailing text fail: "1,2,3,4" returns 4, "1,2,3,4x" returns 5 and an
    // empty string returns EOF; v is written only on success.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &a, &b, &c, &d, &tail) != 4)
        return false;
    v[0] = a;
    v[1] = b;
    v[2] = c;
    v[3] = d;
    return true;
}

std::string formatFour(const int (&v)[4])
{
    return toolbox::format("%d,%d,%d,%d", v[0], v[1], v[2], v[3]);
}

} // namespace

bool ReadSettings(const std::string &path, GlyraSettings &s)
{
    // A missing or non-regular file leaves s untouched and returns false.
    if (fileKind(path) != FileKind::Regular)
        return false;
    const toolbox::IniFile ini(path);
    // Only the low 8 bits are kept, so 257 becomes 1.
    s.Lang = ini.readInteger(kLang, "Lang", 0) & 0xFF;
    s.CenterPreviewImage = ini.readBool(kOptions, "CenterPreviewImage", true);
    s.FitPreviewImage = ini.readBool(kOptions, "FitPreviewImage", false);
    s.MultipleViewStyle = ini.readInteger(kOptions, "MultipleViewStyle", 0);
    // Values outside 0..2 fall back to 0.
    if (s.MultipleViewStyle < 0 || s.MultipleViewStyle > 2)
        s.MultipleViewStyle = 0;
    s.ShowSmallProgressBar = ini.readBool(kOptions, "ShowSmallProgressBar", true);
    s.ShowHourGlassCursor = ini.readBool(kOptions, "ShowHourGlassCursor", true);
    s.WDiv = ini.readInteger(kOptions, "WDiv", 150);
    s.HDiv = ini.readInteger(kOptions, "HDiv", 95);
    return true;
}

void WriteSettings(const std::string &path, const GlyraSettings &s, const FormPlacementValues *placement)
{
    toolbox::IniFile ini(path);
    ini.beginUpdate();
    try {
        if (placement)
            WritePlacement(ini, kPlacementSection, *placement);
        ini.writeBool(kOptions, "FitPreviewImage", s.FitPreviewImage);
        ini.writeInteger(kOptions, "MultipleViewStyle", s.MultipleViewStyle);
        ini.writeBool(kOptions, "ShowSmallProgressBar", s.ShowSmallProgressBar);
        ini.writeInteger(kOptions, "WDiv", s.WDiv);
        ini.writeInteger(kOptions, "HDiv", s.HDiv);
    } catch (...) {
        // endUpdate runs on both the normal and the failing path, and the exception is rethrown
        // after it.
        ini.endUpdate();
        throw;
    }
    ini.endUpdate();
}

bool ReadPlacement(const toolbox::IniFile &ini, const std::string &section, FormPlacementValues &p)
{
    // Working on a copy leaves p unchanged when NormPos is missing or malformed.
    FormPlacementValues read = p;
    if (!parseFour(ini.readString(section, "NormPos", ""), read.NormPos))
        return false;
    read.Flags = ini.readInteger(section, "Flags", p.Flags);
    read.ShowCmd = ini.readInteger(section, "ShowCmd", p.ShowCmd);
    // A bad or missing MinMaxPos does not reject the placement; p's previous values are kept.
    if (!parseFour(ini.readString(section, "MinMaxPos", ""), read.MinMaxPos))
        std::copy(std::begin(p.MinMaxPos), std::end(p.MinMaxPos), read.MinMaxPos);
    read.Visible = ini.readBool(section, "Visible", p.Visible);
    p = read;
    return true;
}

void WritePlacement(toolbox::IniFile &ini, const std::string &section, const FormPlacementValues &p)
{
    ini.beginUpdate();
    ini.writeInteger(section, "Flags", p.Flags);
    ini.writeInteger(section, "ShowCmd", p.ShowCmd);
    ini.writeString(section, "MinMaxPos", formatFour(p.MinMaxPos));
    ini.writeString(section, "NormPos", formatFour(p.NormPos));
    ini.writeBool(section, "Visible", p.Visible);
    ini.endUpdate();
}

} // namespace glyra
