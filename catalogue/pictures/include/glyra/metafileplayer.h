#pragma once
// Plays an enhanced or placeable Windows metafile onto a painter, its
// picture frame stretched to the target rectangle.
#include "glyra/metaformat.h"

#include <QPainter>
#include <QRectF>

#include <string_view>

namespace glyra {

// `info` comes from ParseMetafile on the same data. Unknown records are
// skipped; damaged ones are drawn as far as their bytes go.
void PlayMetafile(QPainter &painter, std::string_view data, const TMetafileInfo &info, const QRectF &target);

namespace detail {
void PlayEnhancedMetafile(QPainter &painter, std::string_view data, const TMetafileInfo &info, const QRectF &target);
void PlayWindowsMetafile(QPainter &painter, std::string_view data, const TMetafileInfo &info, const QRectF &target);
} // namespace detail

} // namespace glyra
