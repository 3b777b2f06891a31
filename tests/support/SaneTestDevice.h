#pragma once
// SANE's "test" backend as the only device, without touching /etc: a private config folder with
// dll.conf naming it and a copy of the system's test.conf whose picture is the colour pattern.
// Call before the process's first scanner control is made (SANE reads its config at sane_init).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace SaneTestDevice {

// False when the test backend's config is missing: the test device is then not installed.
inline bool Use(const QString& folder) {
    QFile system(QStringLiteral("/etc/sane.d/test.conf"));
    if (!system.open(QIODevice::ReadOnly) || !QDir().mkpath(folder)) return false;
    QByteArray conf;
    for (const QByteArray& line : system.readAll().split('\n'))
        if (!line.trimmed().startsWith("test-picture")) conf += line + '\n';
    conf += "test-picture \"Color pattern\"\n";
    QFile dll(folder + QStringLiteral("/dll.conf")), test(folder + QStringLiteral("/test.conf"));
    if (!dll.open(QIODevice::WriteOnly) || dll.write("test\n") != 5) return false;
    if (!test.open(QIODevice::WriteOnly) || test.write(conf) != conf.size()) return false;
    return qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder));
}

}  // namespace SaneTestDevice
