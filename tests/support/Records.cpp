/*
 * Runs SQL on the fixture's database through a fresh Db::Session per call and fails the current
 * test on error. The helpers write SQLite or Postgres SQL to match the fixture's engine, and the
 * page-damaging helpers overwrite one SQLite page in place.
 */
#include "Records.h"

#include <QFile>
#include <QTest>

#include "platform/system/Password.h"

void sql(const QString& statement, const QVariantList& params) {
    Db::Session s;
    // qFail marks the test failed but does not return from the caller, so the test goes on after
    // sql returns.
    if (!s.ok() || !s.exec(statement, params))
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(statement, s.errorText())), __FILE__, __LINE__);
}

Db::Rows sqlRows(const QString& statement, const QVariantList& params) {
    Db::Session s;
    auto rows = s.query(statement, params);
    if (!rows) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(statement, s.errorText())), __FILE__, __LINE__);
        // An empty result after a failure, so sqlValue then yields an invalid QVariant.
        return {};
    }
    return *rows;
}

QVariant sqlValue(const QString& statement, const QVariantList& params) {
    const Db::Rows rows = sqlRows(statement, params);
    return rows.empty() ? QVariant() : rows.front().value(0);
}

int sqlCount(const QString& table) {
    // Table names come from the tests themselves, never from input.
    return sqlValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

namespace {
bool onServer() { return Db::CurrentTarget().engine == Db::Engine::Postgres; }
}

QStringList tableNames() {
    QStringList out;
    const QString q = onServer() ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                                  "current_schema() AND table_type = 'BASE TABLE'")
                                 : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
    // Postgres folds unquoted names to lower case while SQLite keeps them as written; lowering
    // both makes the lists comparable.
    for (const Db::Row& r : sqlRows(q)) out << r.value(0).toString().toLower();
    out.sort();
    return out;
}

QString typeOfSql(const QString& expr) {
    if (!onServer()) return QStringLiteral("typeof(%1)").arg(expr);
    // citext is reported as 'text' so case-insensitive text columns match SQLite's typeof.
    return QStringLiteral("(CASE WHEN pg_typeof(%1) IN ('citext'::regtype, 'text'::regtype) THEN 'text' ELSE "
                          "pg_typeof(%1)::text END)").arg(expr);
}

void failUpdatesOf(const QString& table, const QString& when) {
    // The counter gives each trigger a new name, so repeated calls on one table add triggers
    // instead of clashing.
    static int n = 0;
    const QString name = QStringLiteral("qv_fails_%1").arg(++n);
    if (!onServer()) {
        sql(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 %3 BEGIN SELECT RAISE(ABORT, 'injected'); END")
                .arg(name, table, when.isEmpty() ? QString() : "WHEN " + when));
        return;
    }
    sql(QStringLiteral("CREATE OR REPLACE FUNCTION qv_fail() RETURNS trigger LANGUAGE plpgsql AS "
                       "$f$ BEGIN RAISE EXCEPTION 'injected'; END $f$"));
    // Postgres needs the WHEN condition in parentheses; SQLite takes it bare.
    sql(QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE ON %2 FOR EACH ROW %3 EXECUTE FUNCTION qv_fail()")
            .arg(name, table, when.isEmpty() ? QString() : "WHEN (" + when + ")"));
}

void addUser(const QString& login, const QString& password, const QString& level, const QString& name,
             const QString& sysId, const QString& storedPassword) {
    // A null storedPassword means the plain password is hashed; an empty sysId becomes "SYS-" plus
    // the login.
    sql("INSERT INTO TabLogin (SysId, Name, login, Password, Level) VALUES (?, ?, ?, ?, ?)",
        {sysId.isEmpty() ? QString("SYS-" + login) : sysId, name, login,
         storedPassword.isNull() ? Password::Hash(password) : storedPassword, level});
}

QByteArray damageLeafPage(const QString& file, const QString& object, qint64* at) {
    return damagePage(file, object, QStringLiteral("leaf"), at);
}

QByteArray damagePage(const QString& file, const QString& object, const QString& pageType, qint64* at) {
    qint64 page = 0, pageSize = 0;
    {
        // The inner scope closes the session before the file is rewritten behind SQLite's back.
        Db::Session s(file);
        const auto leaves = s.query("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ? ORDER BY pageno", {object, pageType});
        if (!leaves || leaves->size() < 3) qFatal("%s has too few %s pages", qPrintable(object), qPrintable(pageType));
        // The middle of the ordered list, e.g. the third of five. Pages count from 1, so page 3
        // with 4096-byte pages starts at 8192.
        page = (*leaves)[leaves->size() / 2].value(0).toLongLong();
        pageSize = s.scalar("PRAGMA page_size")->toLongLong();
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite) || !f.seek((page - 1) * pageSize) ||
        f.write(QByteArray(pageSize, char(0xA5))) != pageSize)
        qFatal("cannot damage %s", qPrintable(file));
    f.close();
    if (at) *at = (page - 1) * pageSize;
    // A new handle reads the bytes the file holds after the write.
    QFile back(file);
    back.open(QIODevice::ReadOnly);
    return back.readAll();
}
