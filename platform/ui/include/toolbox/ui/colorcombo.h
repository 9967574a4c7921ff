#pragma once
// A drop-down of the sixteen named colours, each drawn with a swatch and its
// name. Colours are platform colour values (0x00BBGGRR).
#include <QComboBox>

#include <cstdint>

namespace toolbox::ui {

struct NamedColor {
    const char *name;
    uint32_t value; // 0x00BBGGRR
};
// Black, Maroon, Green, Olive, Navy, Purple, Teal, Gray, Silver, Red, Lime,
// Yellow, Blue, Fuchsia, Aqua, White.
const NamedColor (&standardColors())[16];

QColor qcolorFromValue(uint32_t value);
uint32_t valueFromQColor(const QColor &color);

class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TColorComboBox(QWidget *parent = nullptr);

    uint32_t ColorValue() const;
    // Shows `value` when it is one of the sixteen and returns true; otherwise
    // the box keeps what it showed. Never raises OnChange.
    bool setColorValue(uint32_t value);
    // The user picking an entry, as a click or a key would.
    void pick(int index);

Q_SIGNALS:
    // The user picked a colour other than the one shown.
    void OnChange(uint32_t value);

private:
    int m_shown = 0;
};

} // namespace toolbox::ui
