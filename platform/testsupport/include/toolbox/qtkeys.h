#pragma once
// Typing any text with real key events. QTest::keyClicks knows only ASCII
// characters; a layout that types "Ж" sends key events with no key code and
// the character as their text, as these do.
#include <QString>
#include <QTest>

namespace toolbox::testing {

inline void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace toolbox::testing
