#pragma once
// How bytes look on screen: each byte is one Windows-1252 character; bytes
// without a printable character are shown as a visible symbol of their own.
#include <QChar>

#include <cstdint>

namespace toolbox {

// Control characters (C0 except tab, DEL) and the bytes Windows-1252 leaves
// undefined.
bool memoIsControlByte(uint8_t b);
// The character drawn for a byte (tab: a space; it is positioned by tab stops).
QChar memoDisplayChar(uint8_t b);

} // namespace toolbox
