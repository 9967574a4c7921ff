/*
 * Keeps message templates in a list addressed by index, and shows one through
 * m_dialogs->messageBox after filling its placeholders and beeping if the entry asks for it.
 */
#include "toolbox/ui/presetmessages.h"

#include <QApplication>

namespace toolbox::ui {

// Each %s takes the next value, and a %s with no value left becomes empty while extra values are
// ignored. %% gives one %, and any other % is copied. For example, "%s of %s" with ["3"] gives "3
// of ".
QString fillTemplate(const QString &templ, const QStringList &values)
{
    QString out;
    out.reserve(templ.size() + 64);
    int next = 0;
    for (int i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        if (c == QLatin1Char('%') && i + 1 < templ.size()) {
            const QChar d = templ[i + 1];
            if (d == QLatin1Char('s')) {
                if (next < values.size())
                    out += values[next];
                ++next;
                ++i;
                continue;
            }
            if (d == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

int PresetMessages::add(const PresetMessage &message)
{
    m_messages.push_back(message);
    // The returned index is the one execute expects.
    return int(m_messages.size()) - 1;
}

ModalResult PresetMessages::execute(QWidget *parent, int index, const QStringList &values)
{
    const PresetMessage &m = at(index);
    if (m.beep)
        QApplication::beep();
    MessageRequest r;
    r.text = fillTemplate(m.text, values);
    r.type = m.type;
    r.buttons = m.buttons;
    return m_dialogs->messageBox(parent, r);
}

} // namespace toolbox::ui
