#pragma once
// Shortcut values as the IDE's menus keep them (a Windows virtual key in the
// low byte; 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt), their Qt key sequences,
// and a hot-key field that records the key combination typed into it.
#include <QKeySequence>
#include <QLineEdit>

#include <cstdint>

namespace toolbox::ui {

constexpr uint16_t scShift = 0x2000;
constexpr uint16_t scCtrl = 0x4000;
constexpr uint16_t scAlt = 0x8000;

// 0 for a key without a virtual key of its own.
uint16_t virtualKeyOf(int qtKey);
// Qt::Key_unknown for a virtual key we do not know.
int qtKeyOf(uint8_t virtualKey);
// The shortcut value of a Qt key and modifiers; 0 when the key has none.
uint16_t shortCutOf(int qtKey, Qt::KeyboardModifiers modifiers);
// Empty for 0 or an unknown key.
QKeySequence keySequenceOf(uint16_t shortCut);
// "Alt + F3", "Ctrl + Shift + A"; "None" for 0.
QString shortCutText(uint16_t shortCut);

// The hot-key control: a key typed with Ctrl or Alt is taken as it is; a key
// typed alone or with Shift alone is taken with Alt instead. Backspace, Delete
// and Space clear it; Tab, Return and Escape are left to the window.
class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget *parent = nullptr);
    uint16_t HotKey() const { return m_hotKey; }
    void setHotKey(uint16_t shortCut);

Q_SIGNALS:
    void hotKeyChanged(uint16_t shortCut);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    uint16_t m_hotKey = 0;
};

} // namespace toolbox::ui
