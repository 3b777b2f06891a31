#pragma once
// What a fake picture helper, a shell script, sends: bytes as its printf writes them.
#include <QByteArray>
#include <QString>

// Every byte in octal, for a shell's printf.
inline QString printfBytes(const QByteArray& bytes) {
    QString out = "printf '";
    for (char c : bytes) out += '\\' + QString::number(uchar(c), 8).rightJustified(3, '0');
    return out + "'";
}
template <typename T>
QByteArray bytesOf(const T& value) {
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof value);
}
