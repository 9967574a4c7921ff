/*
 * Provides 16 named standard colours packed as 24-bit values with red in the low byte, converters
 * between that packing and QColor, and a combo box that lists the colours with swatch icons. The
 * box remembers the index it last reported in m_shown and emits OnChange only when the user picks
 * a different entry.
 */
#include "toolbox/ui/colorcombo.h"

#include <QPainter>
#include <QPixmap>

namespace toolbox::ui {

const NamedColor (&standardColors())[16]
{
    static const NamedColor colors[16] = {
        {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000},   {"Olive", 0x008080},
        {"Navy", 0x800000},  {"Purple", 0x800080}, {"Teal", 0x808000},    {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},   {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00},   {"White", 0xFFFFFF},
    };
    return colors;
}

QColor qcolorFromValue(uint32_t value)
{
    // Red comes from bits 0–7, green from 8–15 and blue from 16–23, and the top byte is ignored:
    // 0x0000FF gives QColor(255, 0, 0).
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

uint32_t valueFromQColor(const QColor &color)
{
    const QColor c = color.toRgb();
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

namespace {

QIcon swatch(uint32_t value, int size)
{
    // Twice as wide as it is high, to match the icon size set in the constructor; the outline is
    // drawn one pixel inside so it is not clipped.
    QPixmap pm(size * 2, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(qcolorFromValue(value));
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

} // namespace

TColorComboBox::TColorComboBox(QWidget *parent) : QComboBox(parent)
{
    const int h = fontMetrics().height() - 2;
    setIconSize(QSize(h * 2, h));
    for (const NamedColor &c : standardColors())
        addItem(swatch(c.value, h), QString::fromLatin1(c.name), QVariant::fromValue(c.value));
    setCurrentIndex(0);
    // activated: only the user's choices, never a programmatic selection.
    connect(this, &QComboBox::activated, this, &TColorComboBox::pick);
}

uint32_t TColorComboBox::ColorValue() const
{
    return standardColors()[m_shown].value;
}

bool TColorComboBox::setColorValue(uint32_t value)
{
    for (int i = 0; i < 16; ++i) {
        // Only a value whose top byte is zero and that equals a table entry matches. On a miss the
        // box shows m_shown again and false is returned; OnChange is not sent in either case.
        if (standardColors()[i].value == (value & 0xFFFFFF) && (value >> 24) == 0) {
            m_shown = i;
            setCurrentIndex(i);
            return true;
        }
    }
    setCurrentIndex(m_shown);
    return false;
}

void TColorComboBox::pick(int index)
{
    if (index < 0 || index >= 16)
        return;
    setCurrentIndex(index);
    // Picking the colour already shown only resets the selection and sends no signal.
    if (index == m_shown)
        return;
    m_shown = index;
    Q_EMIT OnChange(standardColors()[index].value);
}

} // namespace toolbox::ui
