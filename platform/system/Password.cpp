/*
 * Hashes passwords with Argon2id through libsodium, checks typed passwords against stored hash
 * strings, and makes random passwords. Verify first parses the stored cost parameters and refuses
 * any above the ceilings before libsodium runs the hash. sodium_init runs once, on the first call
 * that needs it; if it failed, Hash, Verify and Random return empty or false.
 */
#include "platform/system/Password.h"

#include <QRegularExpression>
#include <sodium.h>

namespace Password {
namespace {
bool fastHashing = false;
bool ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

QString Hash(const QString& password) {
    if (!ready()) return QString();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The fast settings only change what new hashes record; Verify reads each hash's own settings.
    const auto ops = fastHashing ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = fastHashing ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str_alg(out, pw.constData(), size_t(pw.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool CostWithinCeiling(const QString& hash) {
    // "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$salt$hash". A stored value is outside input:
    // one row could otherwise make every login attempt take gigabytes and many seconds.
    static const QRegularExpression params(QStringLiteral("^\\$argon2id\\$v=\\d+\\$m=(\\d{1,10}),t=(\\d{1,10}),p=(\\d{1,10})\\$"));
    const auto m = params.match(hash);
    if (!m.hasMatch()) return false;
    const qulonglong memKiB = m.captured(1).toULongLong();
    const qulonglong passes = m.captured(2).toULongLong();
    const qulonglong lanes = m.captured(3).toULongLong();
    // m= counts KiB, so the byte limit is divided by 1024 before the factor of four; lanes must be
    // 1 to 4.
    const qulonglong memCeiling = 4 * (crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024);
    const qulonglong passCeiling = 4 * crypto_pwhash_OPSLIMIT_INTERACTIVE;
    return memKiB <= memCeiling && passes <= passCeiling && lanes >= 1 && lanes <= 4;
}

bool Verify(const QString& hash, const QString& typed) {
    if (!ready() || !hash.startsWith(QLatin1String("$argon2id$"))) return false;
    if (!CostWithinCeiling(hash)) return false;
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
}

QString Random() {
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    if (!ready()) return QString();
    QString out;
    // Each draw is uniform over the alphabet; sizeof minus one leaves out its closing NUL.
    for (int i = 0; i < 16; ++i) out += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return out;
}

void SetFastHashing(bool fast) { fastHashing = fast; }
}  // namespace Password
