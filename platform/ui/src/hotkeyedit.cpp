/*
 * Converts between Qt key codes and one-byte virtual-key codes, packs a virtual key and the Shift,
 * Ctrl and Alt flag bits into a 16-bit shortcut value, and renders that value as text or as a
 * QKeySequence. THotKeyEdit is a read-only line edit that turns each key press into such a value,
 * shows its text, and emits hotKeyChanged when the value changes. The low byte is always the
 * virtual key, and a shortcut whose low byte is zero means none.
 */
#include "toolbox/ui/hotkeyedit.h"

#include <QKeyEvent>

#include <array>
#include <utility>

namespace toolbox::ui {

namespace {

// Keys whose virtual key is not simply their letter or digit.
const std::pair<int, uint8_t> kKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},      {Qt::Key_Return, 0x0D},   {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},     {Qt::Key_Escape, 0x1B},   {Qt::Key_Space, 0x20},    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},  {Qt::Key_End, 0x23},      {Qt::Key_Home, 0x24},     {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},        {Qt::Key_Right, 0x27},    {Qt::Key_Down, 0x28},     {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},    {Qt::Key_Delete, 0x2E},   {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Equal, 0xBB},
    {Qt::Key_Comma, 0xBC},     {Qt::Key_Minus, 0xBD},    {Qt::Key_Period, 0xBE},   {Qt::Key_Slash, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
};

// Names as the hot-key control shows them.
QString keyName(uint8_t vk)
{
    // Named keys are checked first. Other codes are named through qtKeyOf and Qt's portable text,
    // and codes with no Qt key appear as two hex digits, for example 7 gives "0x07".
    switch (vk) {
    case 0x08: return QStringLiteral("Backspace");
    case 0x09: return QStringLiteral("Tab");
    case 0x0D: return QStringLiteral("Enter");
    case 0x13: return QStringLiteral("Pause");
    case 0x1B: return QStringLiteral("Esc");
    case 0x20: return QStringLiteral("Space");
    case 0x21: return QStringLiteral("Page Up");
    case 0x22: return QStringLiteral("Page Down");
    case 0x23: return QStringLiteral("End");
    case 0x24: return QStringLiteral("Home");
    case 0x25: return QStringLiteral("Left");
    case 0x26: return QStringLiteral("Up");
    case 0x27: return QStringLiteral("Right");
    case 0x28: return QStringLiteral("Down");
    case 0x2C: return QStringLiteral("Print Screen");
    case 0x2D: return QStringLiteral("Insert");
    case 0x2E: return QStringLiteral("Delete");
    default: break;
    }
    const int key = qtKeyOf(vk);
    if (key == Qt::Key_unknown)
        return QStringLiteral("0x%1").arg(vk, 2, 16, QLatin1Char('0'));
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace

uint16_t virtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return uint16_t(qtKey); // the same codes as the virtual keys
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return uint16_t(0x70 + (qtKey - Qt::Key_F1));
    // Linear search in which the first match wins. Return and Enter share one code, so the reverse
    // lookup in qtKeyOf gives Return.
    for (const auto &[key, vk] : kKeys)
        if (key == qtKey)
            return vk;
    // Zero means the key cannot be stored; shortCutOf and keyPressEvent rely on this.
    return 0;
}

// Inverse of virtualKeyOf, returning Qt::Key_unknown for codes with no mapping.
int qtKeyOf(uint8_t vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const auto &[key, v] : kKeys)
        if (v == vk)
            return key;
    return Qt::Key_unknown;
}

uint16_t shortCutOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // An unmappable key gives 0 whatever the modifiers are. Modifiers other than Shift, Ctrl and
    // Alt are dropped.
    const uint16_t vk = virtualKeyOf(qtKey);
    if (!vk)
        return 0;
    uint16_t sc = vk;
    if (modifiers & Qt::ShiftModifier)
        sc |= scShift;
    if (modifiers & Qt::ControlModifier)
        sc |= scCtrl;
    if (modifiers & Qt::AltModifier)
        sc |= scAlt;
    return sc;
}

QKeySequence keySequenceOf(uint16_t shortCut)
{
    const int key = qtKeyOf(uint8_t(shortCut & 0xFF));
    // A zero shortcut or an unknown key gives an empty sequence.
    if (!shortCut || key == Qt::Key_unknown)
        return {};
    int mods = 0;
    if (shortCut & scShift)
        mods |= Qt::SHIFT;
    if (shortCut & scCtrl)
        mods |= Qt::CTRL;
    if (shortCut & scAlt)
        mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

QString shortCutText(uint16_t shortCut)
{
    // Only the low byte decides "None", so a value holding nothing but modifier bits still reads
    // "None". Otherwise Ctrl, Shift and Alt are listed in that order, as in "Ctrl + Shift + S".
    if (!(shortCut & 0xFF))
        return QStringLiteral("None");
    QString text;
    if (shortCut & scCtrl)
        text += QStringLiteral("Ctrl + ");
    if (shortCut & scShift)
        text += QStringLiteral("Shift + ");
    if (shortCut & scAlt)
        text += QStringLiteral("Alt + ");
    return text + keyName(uint8_t(shortCut & 0xFF));
}

THotKeyEdit::THotKeyEdit(QWidget *parent) : QLineEdit(parent)
{
    setReadOnly(true); // no caret typing; keys are taken in keyPressEvent
    setContextMenuPolicy(Qt::NoContextMenu);
    setText(shortCutText(0));
}

void THotKeyEdit::setHotKey(uint16_t shortCut)
{
    // The text is always refreshed, but hotKeyChanged fires only when the value actually differs.
    const bool changed = shortCut != m_hotKey;
    m_hotKey = shortCut;
    setText(shortCutText(shortCut));
    if (changed)
        Q_EMIT hotKeyChanged(shortCut);
}

bool THotKeyEdit::event(QEvent *event)
{
    // Shortcuts of the window (menu accelerators) must not take keys meant for the field.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Accepting ShortcutOverride makes Qt send the key to keyPressEvent instead of to a
        // shortcut. Tab, Backtab, Return, Enter and Escape are left alone, so focus moves and the
        // dialog's default and cancel buttons still work.
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab && k->key() != Qt::Key_Return &&
            k->key() != Qt::Key_Enter && k->key() != Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter ||
        key == Qt::Key_Escape) {
        // Ignored, so the parent handles focus changes and the dialog's accept and reject keys.
        event->ignore();
        return;
    }
    // Backspace, Delete and Space clear the value only without modifiers. With a modifier, they
    // are stored as a hot key.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Space) && !mods) {
        setHotKey(0);
        return;
    }
    uint16_t sc = shortCutOf(key, mods);
    if (!sc) {
        // Accepted without changing the value, so pressing Ctrl alone leaves the previous hot key
        // shown.
        event->accept(); // modifier keys alone and keys we cannot store
        return;
    }
    // No modifier, or Shift alone, is not a hot key: Alt takes their place.
    if (!(sc & (scCtrl | scAlt)))
        sc = uint16_t((sc & 0xFF) | scAlt);
    // Here sc always holds Ctrl or Alt. For example, Shift+F arrives as F plus scShift and is
    // stored as F plus scAlt, with the Shift bit dropped.
    setHotKey(sc);
}

} // namespace toolbox::ui
