#pragma once
// The IDE's 16-bit shortcuts (virtual key code in the low byte, 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt) and Qt's key sequences.
#include <QKeySequence>

#include <cstdint>

namespace toolbox::ide {

// An empty sequence for 0 or a key code without a Qt key.
QKeySequence keySequenceFromShortCut(uint16_t shortCut);
// 0 when the sequence is empty, has more than one key, or its key has no code.
uint16_t shortCutFromKeySequence(const QKeySequence &sequence);

} // namespace toolbox::ide
