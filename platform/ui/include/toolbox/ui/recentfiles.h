#pragma once
// The recent-files list of a program: most recent first, a fixed capacity,
// entries compared without regard to letter case, shown as a submenu whose
// items are captioned "&1<tab>path" ... "&9", "&A", "&B"...
#include <QObject>
#include <QStringList>

#include <functional>

class QMenu;

namespace toolbox {
class IniFile;
}

namespace toolbox::ui {

class RecentFiles : public QObject {
    Q_OBJECT
public:
    explicit RecentFiles(QObject *parent = nullptr, int capacity = 10);

    int capacity() const { return m_capacity; }
    const QStringList &items() const { return m_items; }
    // Moves an entry already present (any letter case) to the top, else inserts it
    // there and drops the oldest beyond the capacity.
    void add(const QString &fileName);
    void remove(const QString &fileName);
    void clear();

    // "&" + accelerator + tab + path; accelerators run 1-9, then A-Z.
    static QString caption(int index, const QString &fileName);

    // The submenu this list keeps filled; it is enabled exactly when the list is not empty.
    void setMenu(QMenu *menu);
    QMenu *menu() const { return m_menu; }

    // "Item_0" (most recent) to "Item_<n-1>" in the given section. load() keeps
    // entries already in the list in front; save() erases the section first, so
    // entries that left the list leave the file too.
    void load(const IniFile &ini, const std::string &section);
    void save(IniFile &ini, const std::string &section) const;

Q_SIGNALS:
    void clicked(const QString &fileName); // an item of the submenu was chosen
    void changed();

private:
    void rebuildMenu();

    int m_capacity;
    QStringList m_items;
    QMenu *m_menu = nullptr;
};

} // namespace toolbox::ui
