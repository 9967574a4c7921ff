/*
 * Keeps a most-recently-used file list capped at m_capacity entries, newest first, with names
 * compared case-insensitively. Each change rebuilds the attached menu, if there is one, and emits
 * changed. Menu picks are reported through clicked. load and save store the list as Item_0, Item_1
 * and so on in one ini section.
 */
#include "toolbox/ui/recentfiles.h"

#include "toolbox/inifile.h"

#include <QAction>
#include <QMenu>

namespace toolbox::ui {

RecentFiles::RecentFiles(QObject *parent, int capacity) : QObject(parent), m_capacity(capacity) {}

void RecentFiles::add(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // An existing entry is removed first, so adding it again moves it to the front instead of
    // duplicating it.
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].compare(fileName, Qt::CaseInsensitive) == 0) {
            m_items.removeAt(i);
            break;
        }
    m_items.prepend(fileName);
    // Entries past the capacity are dropped from the oldest end.
    while (m_items.size() > m_capacity)
        m_items.removeLast();
    rebuildMenu();
    Q_EMIT changed();
}

void RecentFiles::remove(const QString &fileName)
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].compare(fileName, Qt::CaseInsensitive) == 0) {
            m_items.removeAt(i);
            rebuildMenu();
            Q_EMIT changed();
            return;
        }
}

void RecentFiles::clear()
{
    m_items.clear();
    rebuildMenu();
    Q_EMIT changed();
}

QString RecentFiles::caption(int index, const QString &fileName)
{
    // Accelerators run 1 to 9 and then A, B and so on. Index 0 gives "&1", then a tab and the file
    // name, and index 9 gives "&A".
    const QChar accel = index < 9 ? QChar(u'1' + index) : QChar(u'A' + (index - 9));
    return QStringLiteral("&") + accel + QLatin1Char('\t') + fileName;
}

void RecentFiles::setMenu(QMenu *menu)
{
    m_menu = menu;
    rebuildMenu();
}

void RecentFiles::rebuildMenu()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (int i = 0; i < m_items.size(); ++i) {
        QAction *a = m_menu->addAction(caption(i, m_items[i]));
        const QString name = m_items[i];
        // Queued: the handler may rebuild this very menu while it is still open.
        connect(a, &QAction::triggered, this, [this, name] { Q_EMIT clicked(name); }, Qt::QueuedConnection);
    }
    // Both the menu and its action are disabled when the list is empty.
    m_menu->setEnabled(!m_items.isEmpty());
    m_menu->menuAction()->setEnabled(!m_items.isEmpty());
}

void RecentFiles::load(const IniFile &ini, const std::string &section)
{
    // Entries added before the settings were read (a file named on the command
    // line) stay in front of the stored ones.
    QStringList items = m_items;
    // Only Item_0 to Item_(capacity-1) are read. Empty or missing values are skipped, so gaps in
    // the stored numbering are allowed.
    for (int i = 0; i < m_capacity; ++i) {
        const std::string v = ini.readString(section, "Item_" + std::to_string(i), std::string());
        if (v.empty())
            continue;
        const QString name = QString::fromStdString(v);
        bool dup = false;
        for (const QString &s : items)
            dup = dup || s.compare(name, Qt::CaseInsensitive) == 0;
        if (!dup)
            items.append(name);
    }
    while (items.size() > m_capacity)
        items.removeLast();
    m_items = items;
    rebuildMenu();
    Q_EMIT changed();
}

void RecentFiles::save(IniFile &ini, const std::string &section) const
{
    ini.beginUpdate();
    // The section is erased first, so items from a longer, earlier list do not survive past the
    // current count.
    ini.eraseSection(section);
    for (int i = 0; i < m_items.size(); ++i)
        ini.writeString(section, "Item_" + std::to_string(i), m_items[i].toStdString());
    ini.endUpdate();
}

} // namespace toolbox::ui
