#pragma once
// The toolbar's glyphs and the program's icon, drawn in one style: dark
// outlines 1.5 units wide on an 18-unit grid, one accent colour per meaning.
#include <QIcon>

namespace glyra {

enum class Glyph { Save, Import, Fit, Up, Down, Add, Delete, Rename, Copy, Paste, SaveAs, LargeIcons, SmallIcons,
                   List, Help, CheckOn, CheckOff };

QIcon GlyphIcon(Glyph glyph);
QPixmap GlyphPixmap(Glyph glyph, int size);
QIcon ProgramIcon();

} // namespace glyra
