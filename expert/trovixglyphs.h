#pragma once
// The expert's pictures, drawn in one style: 16 by 16, a dark one-pixel
// outline, flat fills, no gradients; and the font its windows were laid out for.
#include <QFont>
#include <QIcon>
#include <QPixmap>

namespace trovix {

enum class TGlyph {
    OpenFile,   // result tree: an expanded file node
    ClosedFile, // result tree: a collapsed file node
    Line,       // result tree: a matching line
    Search,
    Close,
    Properties,
    Alias,      // properties dialog: before each alias
};

QPixmap GlyphPixmap(TGlyph glyph);
QIcon GlyphIcon(TGlyph glyph);
// The product icon of the about box, 32 by 32, in the same style.
QPixmap ProductPixmap();

// "MS Sans Serif" at a pixel size, or the metric-alike sans where it is missing.
QFont DesignFont(int pixels, bool bold = false);

} // namespace trovix
