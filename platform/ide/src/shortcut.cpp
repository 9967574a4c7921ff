/*
 * Converts between the IDE's 16-bit shortcut values and single-combination Qt key sequences. A
 * shortcut value holds a virtual key code in its low byte plus scShift, scCtrl and scAlt bits.
 * keyOf and codeOf map key codes to Qt keys and back. Letters and digits pass through unchanged
 * because their codes equal Qt's key values, while other keys go through ranges or the OtherKeys
 * table. A key with no mapping converts to an empty sequence or to 0.
 */
#include "toolbox/ide/shortcut.h"
#include "toolbox/ide/toolsapi.h"

#include <array>
#include <utility>

namespace toolbox::ide {

namespace {

// Virtual keys that are neither letters, digits nor function keys.
constexpr std::array<std::pair<uint8_t, Qt::Key>, 38> OtherKeys{{
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},      {0x0D, Qt::Key_Return},     {0x1B, Qt::Key_Escape},
    {0x20, Qt::Key_Space},     {0x21, Qt::Key_PageUp},   {0x22, Qt::Key_PageDown},   {0x23, Qt::Key_End},
    {0x24, Qt::Key_Home},      {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},         {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},   {0x2E, Qt::Key_Delete},     {0x6A, Qt::Key_Asterisk},
    {0x6B, Qt::Key_Plus},      {0x6D, Qt::Key_Minus},    {0x6E, Qt::Key_Period},     {0x6F, Qt::Key_Slash},
    {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},    {0xBC, Qt::Key_Comma},      {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period},    {0xBF, Qt::Key_Slash},    {0xC0, Qt::Key_QuoteLeft},  {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe}, {0x13, Qt::Key_Pause},
    {0x2C, Qt::Key_Print},     {0x90, Qt::Key_NumLock},  {0x91, Qt::Key_ScrollLock}, {0x14, Qt::Key_CapsLock},
    {0x5D, Qt::Key_Menu},      {0x03, Qt::Key_Cancel},
}};

Qt::Key keyOf(uint8_t vk)
{
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return Qt::Key(vk);
    // Number pad digits become plain digit keys, so codeOf never returns them: 0x4061 reads as
    // Ctrl+1 and writes back as 0x4031.
    if (vk >= 0x60 && vk <= 0x69) // number pad digits
        return Qt::Key(Qt::Key_0 + (vk - 0x60));
    // 0x70 to 0x87 is F1 to F24; for example, 0x72 gives Key_F1 + 2, which is F3.
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key(Qt::Key_F1 + (vk - 0x70));
    for (const auto &[code, key] : OtherKeys)
        if (code == vk)
            return key;
    return Qt::Key_unknown;
}

uint8_t codeOf(Qt::Key key)
{
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return uint8_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint8_t(0x70 + (key - Qt::Key_F1));
    // Enter and Backtab have no table entry and fold onto the Return and Tab codes, so they do not
    // round-trip.
    if (key == Qt::Key_Enter)
        return 0x0D;
    if (key == Qt::Key_Backtab)
        return 0x09;
    // The first match wins: the main keyboard's minus, full stop and slash
    // come after the number pad's, so prefer those explicitly.
    switch (key) {
    case Qt::Key_Minus: return 0xBD;
    case Qt::Key_Period: return 0xBE;
    case Qt::Key_Slash: return 0xBF;
    default: break;
    }
    for (const auto &[code, k] : OtherKeys)
        if (k == key)
            return code;
    return 0;
}

} // namespace

QKeySequence keySequenceFromShortCut(uint16_t shortCut)
{
    const Qt::Key key = keyOf(uint8_t(shortCut & 0xFF));
    // A zero value, or a low byte with no Qt key such as 0x80FF, gives an empty sequence even when
    // modifier bits are set.
    if (shortCut == 0 || key == Qt::Key_unknown)
        return {};
    Qt::KeyboardModifiers mods;
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, key));
}

uint16_t shortCutFromKeySequence(const QKeySequence &sequence)
{
    // Empty sequences and chords such as "Ctrl+K, Ctrl+B" give 0.
    if (sequence.count() != 1)
        return 0;
    const QKeyCombination combo = sequence[0];
    const uint8_t code = codeOf(combo.key());
    if (code == 0)
        return 0;
    uint16_t result = code;
    // Modifiers other than Shift, Ctrl and Alt, such as Meta or Keypad, are dropped.
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        result |= scShift;
    if (mods & Qt::ControlModifier)
        result |= scCtrl;
    if (mods & Qt::AltModifier)
        result |= scAlt;
    return result;
}

} // namespace toolbox::ide
