#pragma once
// File names cross the tool interfaces as local 8-bit strings; the windows
// hold them as QStrings.
#include <QFile>
#include <QString>

#include <string>

namespace idehost {

inline QString fromLocal(const std::string &name) { return QFile::decodeName(QByteArray::fromStdString(name)); }
inline std::string toLocal(const QString &name) { return QFile::encodeName(name).toStdString(); }

} // namespace idehost
