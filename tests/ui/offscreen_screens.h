#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Starts the offscreen platform with the screens a JSON text describes, for a
// test that places windows on a desktop. The file is named relative to the
// working folder: the platform's arguments are split at colons, and a Windows
// path has one after its drive. Call before the application is made; `dir`
// must live until then.
inline bool use_offscreen_screens(QTemporaryDir& dir, const char* json) {
  if (!dir.isValid()) return false;
  const QString path = dir.filePath(QStringLiteral("screens.json"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) < 0) return false;
  }
  const QString name = QDir::current().relativeFilePath(path);
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(name));
  return true;
}

// A folder for that file under the working folder, so that a relative name
// reaches it on every platform.
inline QString screens_folder_template() {
  return QDir::current().filePath(QStringLiteral("screens-XXXXXX"));
}
