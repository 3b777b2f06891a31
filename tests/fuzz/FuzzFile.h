#pragma once
// The readers under test take file names: each input is written to one file in a private
// folder first.
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline QString FuzzFile(const uint8_t* data, size_t size, const char* name) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(reinterpret_cast<const char*>(data), qint64(size));
    return path;
}
