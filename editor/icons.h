#pragma once
#include <QIcon>

namespace tessaro {

// The glyph of an action's toolbar button and menu item, drawn by us in one
// style (16 by 16, dark outline, flat fills); empty for unknown names.
QIcon toolbarIcon(const QString &actionName);

} // namespace tessaro
