#pragma once
// glyra.ini (docs/catalogue-files.md, "Settings file").
#include <string>

namespace toolbox {
class IniFile;
}

namespace glyra {

struct GlyraSettings {
    int Lang = 0;                     // only the low byte counts
    bool CenterPreviewImage = true;
    bool FitPreviewImage = false;
    int MultipleViewStyle = 0;        // 0 large icons, 1 small icons, 2 list
    bool ShowSmallProgressBar = true;
    bool ShowHourGlassCursor = true;
    int WDiv = 150;                   // width of the left column, pixels
    int HDiv = 95;                    // height of the preview pane, pixels
};

// A window placement as the form-placement component keeps it.
struct FormPlacementValues {
    int Flags = 0;
    int ShowCmd = 1;
    int MinMaxPos[4] = {-1, -1, -1, -1}; // minimized x, y, maximized x, y
    int NormPos[4] = {0, 0, 0, 0};       // left, top, right, bottom
    bool Visible = true;
};

inline constexpr char kPlacementSection[] = "Placement";
inline constexpr char kViewPlacementSection[] = "ViewPlacement";

// Reads the settings when the file exists and returns true; otherwise leaves
// settings unchanged and returns false. A MultipleViewStyle outside 0..2
// reads as 0.
bool ReadSettings(const std::string &path, GlyraSettings &settings);
// Writes the keys that change at exit (FitPreviewImage, MultipleViewStyle,
// ShowSmallProgressBar, WDiv, HDiv), after the main window's placement when
// one is given, in one write of the file. Throws "Unable to write to %s".
void WriteSettings(const std::string &path, const GlyraSettings &settings,
                   const FormPlacementValues *placement = nullptr);

// Returns false (and leaves placement unchanged) when the section lacks NormPos.
bool ReadPlacement(const toolbox::IniFile &ini, const std::string &section, FormPlacementValues &placement);
void WritePlacement(toolbox::IniFile &ini, const std::string &section, const FormPlacementValues &placement);

} // namespace glyra
