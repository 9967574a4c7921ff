#pragma once
// A set of prepared message boxes, each with a text template whose "%s" places
// are filled with values at the moment the box is shown.
#include "toolbox/ui/dialogs.h"

#include <QStringList>
#include <vector>

namespace toolbox::ui {

struct PresetMessage {
    QString text; // template: every "%s" takes the next value, "%%" is a percent sign
    MsgDlgType type = MsgDlgType::Confirmation;
    MsgDlgButtons buttons = mbYesNoCancel;
    bool beep = true; // the type's system sound
};

// Fills "%s" places in order. Values go in verbatim: a "%" inside a value is never
// read as another place, unlike QString::arg or printf on the result.
QString fillTemplate(const QString &templ, const QStringList &values);

class PresetMessages {
public:
    explicit PresetMessages(Dialogs &dialogs) : m_dialogs(&dialogs) {}
    int add(const PresetMessage &message);
    const PresetMessage &at(int index) const { return m_messages.at(std::size_t(index)); }
    int count() const { return int(m_messages.size()); }
    // Builds the text afresh from the template and shows the box.
    ModalResult execute(QWidget *parent, int index, const QStringList &values);

private:
    Dialogs *m_dialogs;
    std::vector<PresetMessage> m_messages;
};

} // namespace toolbox::ui
