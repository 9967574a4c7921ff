/*
 * Saves and restores a window's state in one section of an IniFile. That state is its placement,
 * any named string properties registered with getter and setter callbacks, and any extra data
 * callbacks. restore reads placement first, then properties, then data, and save writes them in
 * the same order inside one begin/end update. closeQuery and destroying share m_savedOnClose, so a
 * form that is closed and then destroyed is saved once. The free functions turn fonts and string
 * sets into text and back for storing as values.
 */
#include "toolbox/ui/formstorage.h"

#include "toolbox/inifile.h"

#include <QFont>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>

namespace toolbox::ui {

namespace {
// Converts to std::string, the form IniFile takes for section, key and value names.
std::string s(const QString &q) { return q.toStdString(); }
} // namespace

FormStorage::FormStorage(QWidget *form) : m_form(form) {}
FormStorage::~FormStorage() = default;

void FormStorage::setIniFileName(const QString &fileName) { m_fileName = fileName; }

void FormStorage::addProperty(const QString &name, std::function<QString()> get,
                              std::function<void(const QString &)> set)
{
    // Properties keep the order they were added in, and the same order is used for saving and
    // restoring.
    m_properties.push_back({name, std::move(get), std::move(set)});
}

QStringList FormStorage::propertyNames() const
{
    QStringList out;
    for (const Property &p : m_properties)
        out.append(p.name);
    return out;
}

void FormStorage::addStoredData(std::function<void(IniFile &)> save, std::function<void(const IniFile &)> restore)
{
    m_data.push_back({std::move(save), std::move(restore)});
}

void FormStorage::restore()
{
    // restore and save both do nothing while storage is inactive or no file name has been set.
    if (!m_active || m_fileName.isEmpty())
        return;
    const IniFile ini(s(m_fileName));
    if (m_placement)
        restorePlacement(ini);
    const std::string section = s(m_section);
    // A setter is called only for keys that exist, so values that were never saved keep the form's
    // current settings.
    for (const Property &p : m_properties)
        if (ini.valueExists(section, s(p.name)))
            p.set(QString::fromStdString(ini.readString(section, s(p.name), std::string())));
    for (const Data &d : m_data)
        d.restore(ini);
}

void FormStorage::save()
{
    if (!m_active || m_fileName.isEmpty())
        return;
    IniFile ini(s(m_fileName));
    // All writes below happen between beginUpdate and endUpdate, so the file is updated as a batch
    // and not once per key.
    ini.beginUpdate();
    if (m_placement)
        savePlacement(ini);
    const std::string section = s(m_section);
    for (const Property &p : m_properties)
        ini.writeString(section, s(p.name), s(p.get()));
    for (const Data &d : m_data)
        d.save(ini);
    ini.endUpdate();
}

void FormStorage::closeQuery()
{
    save();
    // Marks the form as already saved, so the later destroying call does not write a second time.
    m_savedOnClose = true;
}

void FormStorage::destroying()
{
    if (!m_savedOnClose)
        save();
}

void FormStorage::restorePlacement(const IniFile &ini)
{
    const std::string section = s(m_section);
    // If no Width is stored, the form keeps its own geometry. Any other missing key falls back to
    // the matching field of the design rectangle.
    if (!ini.valueExists(section, "Width"))
        return;
    const QRect design = m_form->normalGeometry().isValid() ? m_form->normalGeometry() : m_form->geometry();
    QRect r(ini.readInteger(section, "Left", design.left()), ini.readInteger(section, "Top", design.top()),
            ini.readInteger(section, "Width", design.width()), ini.readInteger(section, "Height", design.height()));
    // A stored size under 50 pixels on either side is rejected. For example, 30x400 becomes the
    // design size, while the stored position is kept.
    if (r.width() < 50 || r.height() < 50)
        r.setSize(design.size());
    // Keep a window whose screen has gone within reach.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableVirtualGeometry();
        // avail covers the whole virtual desktop. A rectangle lying fully outside it keeps its
        // size and moves to the desktop's top-left corner.
        if (!avail.intersects(r))
            r.moveTopLeft(avail.topLeft());
    }
    m_form->setGeometry(r);
    // 2 restores maximized and 1 restores minimized. Any other value leaves the window state as it
    // is. The flag is ORed in, so other state bits are kept.
    const int state = ini.readInteger(section, "WindowState", 0);
    if (state == 2)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
    else if (state == 1)
        m_form->setWindowState(m_form->windowState() | Qt::WindowMinimized);
}

void FormStorage::savePlacement(IniFile &ini) const
{
    const std::string section = s(m_section);
    // When maximized or minimized, the normal geometry is stored, so restoring gives back the
    // un-maximized size along with the saved state.
    const QRect r = (m_form->isMaximized() || m_form->isMinimized()) ? m_form->normalGeometry() : m_form->geometry();
    ini.writeInteger(section, "Left", r.left());
    ini.writeInteger(section, "Top", r.top());
    ini.writeInteger(section, "Width", r.width());
    ini.writeInteger(section, "Height", r.height());
    ini.writeInteger(section, "WindowState", m_form->isMaximized() ? 2 : m_form->isMinimized() ? 1 : 0);
}

// Produces "family,size,unit,[styles]". For example, a bold 10 pt Arial gives
// "Arial,10,pt,[fsBold]". The pixel size is written only when one is set (greater than 0);
// otherwise the point size is used.
QString fontToText(const QFont &font)
{
    QStringList style;
    if (font.bold())
        style << QStringLiteral("fsBold");
    if (font.italic())
        style << QStringLiteral("fsItalic");
    if (font.underline())
        style << QStringLiteral("fsUnderline");
    if (font.strikeOut())
        style << QStringLiteral("fsStrikeOut");
    const bool px = font.pixelSize() > 0;
    return font.family() + QLatin1Char(',') + QString::number(px ? font.pixelSize() : font.pointSizeF()) +
           QLatin1Char(',') + (px ? QStringLiteral("px") : QStringLiteral("pt")) + QLatin1Char(',') +
           setToText(style);
}

// Returns false and leaves font untouched on any malformed text. Changes go into a copy that is
// assigned only on success.
bool fontFromText(const QString &text, QFont &font)
{
    // The family may hold commas; the last three fields are fixed.
    QStringList parts = text.split(QLatin1Char(','));
    const int open = text.indexOf(QLatin1Char('['));
    if (open < 0 || parts.size() < 4)
        return false;
    const QString head = text.left(open);
    QStringList fields = head.split(QLatin1Char(','));
    // The text before '[' ends with a comma. For "Arial,10,pt,[fsBold]" the fields are Arial, 10,
    // pt and an empty one, so size and unit are the third- and second-to-last fields, and
    // everything before them is the family.
    if (fields.size() < 4)
        return false;
    const QString unit = fields[fields.size() - 2].trimmed();
    bool ok = false;
    const double size = fields[fields.size() - 3].trimmed().toDouble(&ok);
    if (!ok || size <= 0 || size > 500)
        return false;
    const QString family = QStringList(fields.mid(0, fields.size() - 3)).join(QLatin1Char(','));
    if (family.isEmpty())
        return false;
    QFont f(font);
    f.setFamily(family);
    // Any unit other than "px" is read as points.
    if (unit == QLatin1String("px"))
        f.setPixelSize(qRound(size));
    else
        f.setPointSizeF(size);
    // A style flag missing from the list is cleared, not kept from the incoming font. Unknown
    // names are ignored.
    const QStringList style = setFromText(text.mid(open));
    f.setBold(style.contains(QStringLiteral("fsBold")));
    f.setItalic(style.contains(QStringLiteral("fsItalic")));
    f.setUnderline(style.contains(QStringLiteral("fsUnderline")));
    f.setStrikeOut(style.contains(QStringLiteral("fsStrikeOut")));
    font = f;
    return true;
}

QString setToText(const QStringList &names)
{
    return QLatin1Char('[') + names.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The brackets are optional, and blank entries are dropped, so "[ ]" gives an empty list.
QStringList setFromText(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('[')))
        t.remove(0, 1);
    if (t.endsWith(QLatin1Char(']')))
        t.chop(1);
    QStringList out;
    for (const QString &part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

} // namespace toolbox::ui
