#include "ui/window/settings_store.h"

#include <QDir>
#include <QFileInfo>

namespace ombrisk {

namespace {

const char kRefused[] = "ombrisk_store_refused";

// The store's files, found without reading them: QSettings reads its files
// as it is made, so a store of a name no one uses tells their folder.
QStringList store_files() {
  const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ombrisk"),
                        QStringLiteral("Ombrisk-no-such-store"));
  const QDir folder = QFileInfo(probe.fileName()).dir();
  return {folder.filePath(QStringLiteral("Ombrisk.ini")),
          QFileInfo(folder.path()).dir().filePath(QStringLiteral("Ombrisk.ini"))};
}

// A file, a folder (which QSettings reports as unreadable) or nothing; a
// named pipe, a socket or a device is none of them, and reading a pipe
// would wait for a writer for ever.
bool readable_kind(const QString& path) {
  const QFileInfo info(path);
  return !info.exists() || info.isFile() || info.isDir();
}

}  // namespace

std::unique_ptr<QSettings> open_settings() {
  for (const QString& file : store_files()) {
    if (readable_kind(file)) continue;
    // A store that reads and writes nothing, marked as unreadable.
    auto none = std::make_unique<QSettings>(QString(), QSettings::IniFormat);
    none->setProperty(kRefused, true);
    return none;
  }
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                     QStringLiteral("Ombrisk"), QStringLiteral("Ombrisk"));
}

bool settings_readable(const QSettings& settings) {
  return !settings.property(kRefused).toBool() && settings.status() == QSettings::NoError;
}

}  // namespace ombrisk
