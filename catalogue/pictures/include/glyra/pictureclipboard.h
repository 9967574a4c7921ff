#pragma once
// Pictures on the clipboard. Bitmaps go out as image/bmp (the file's bytes)
// and image/png, so that other programs paste them; metafiles as image/emf
// or image/wmf plus a rendered PNG; icons as a PNG of the icon drawn on a
// background colour plus the icon file's bytes under "Delphi Icon".
#include "glyra/picture.h"

#include <QColor>
#include <QMimeData>

#include <memory>

class QClipboard;

namespace glyra {

inline constexpr char kDelphiIconFormat[] = "Delphi Icon";
inline constexpr char kInvalidClipboardFormat[] = "Invalid clipboard format";

// What copying the picture puts on the clipboard; `background` is the
// colour icons are drawn on (the button face).
std::unique_ptr<QMimeData> PictureMimeData(const TGlyraPicture &picture, const QColor &background);
// Replaces the clipboard's content with PictureMimeData.
void CopyPictureToClipboard(const TGlyraPicture &picture, const QColor &background, QClipboard *clipboard = nullptr);

// True when some format on the clipboard makes a picture of one kind.
bool ClipboardHasPicture(const QMimeData *data);
// "Delphi Icon" first; otherwise the first format, in the clipboard's own
// order, that a kind accepts. Throws EInvalidGraphic("Invalid clipboard
// format") when there is none.
TGlyraPicture PictureFromMimeData(const QMimeData *data);
// The icon under "Delphi Icon", when the clipboard holds one that loads.
bool IconFromClipboard(const QMimeData *data, TGlyraPicture &icon);

} // namespace glyra
