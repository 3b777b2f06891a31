#pragma once
// Password hashes (Argon2id, libsodium). TabLogin.Password holds only the hash text.
#include <QString>

namespace Password {
// The hash of a password; "" when hashing failed.
QString Hash(const QString& password);
// True only when hash is a valid Argon2id hash of typed. A plain-text value never verifies, nor
// does a hash whose memory or time cost is above four times what Hash writes.
bool Verify(const QString& hash, const QString& typed);
// The cost check Verify makes first: the stored parameters are at most four times Hash's.
bool CostWithinCeiling(const QString& hash);
// A random password for a new account: 16 characters from an unambiguous alphabet.
QString Random();
// Tests: the cheapest hash settings, so fixtures with many users stay fast. Stored hashes carry
// their own settings, so Verify works on either kind.
void SetFastHashing(bool fast);
}
