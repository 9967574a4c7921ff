#pragma once
// Keeps a window's placement and a list of named properties in one section of
// an INI file. The window calls restore() when it is first shown, and the close
// hooks below when it is asked to close and when it is destroyed.
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QFont;

namespace toolbox {
class IniFile;
}

namespace toolbox::ui {

class FormStorage {
public:
    explicit FormStorage(QWidget *form);
    ~FormStorage();

    void setIniFileName(const QString &fileName);
    QString iniFileName() const { return m_fileName; }
    void setIniSection(const QString &section) { m_section = section; }
    QString iniSection() const { return m_section; }
    void setActive(bool active) { m_active = active; }
    bool active() const { return m_active; }
    void setStorePlacement(bool on) { m_placement = on; }

    // A property kept as one value "name=text" of the section, in the order added.
    // restore() calls the setter only when the key is present.
    void addProperty(const QString &name, std::function<QString()> get, std::function<void(const QString &)> set);
    QStringList propertyNames() const;
    // Extra data kept in sections of its own (lists, layouts); both get the open file.
    void addStoredData(std::function<void(IniFile &)> save, std::function<void(const IniFile &)> restore);

    void restore();
    void save();

    // Close protocol: written when the close is asked; written again at
    // destruction unless a close that went through has written it already.
    void closeQuery();
    void closeRefused() { m_savedOnClose = false; }
    void destroying();

private:
    void restorePlacement(const IniFile &ini);
    void savePlacement(IniFile &ini) const;

    struct Property {
        QString name;
        std::function<QString()> get;
        std::function<void(const QString &)> set;
    };
    struct Data {
        std::function<void(IniFile &)> save;
        std::function<void(const IniFile &)> restore;
    };

    QWidget *m_form;
    QString m_fileName;
    QString m_section = QStringLiteral("Placement");
    bool m_active = false;
    bool m_placement = true;
    bool m_savedOnClose = false;
    std::vector<Property> m_properties;
    std::vector<Data> m_data;
};

// Readable encodings shared by the programs' settings.
QString fontToText(const QFont &font);       // "Family,Size,px or pt,[fsBold,...]"
bool fontFromText(const QString &text, QFont &font);
// A set as the programs write it: "[a,b,c]"; fromSetText ignores spaces and unknown names.
QString setToText(const QStringList &names);
QStringList setFromText(const QString &text);

} // namespace toolbox::ui
