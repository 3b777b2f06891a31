#pragma once
// Rows for tests, written straight into the fixture's database.
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "platform/db/Db.h"

// Runs one statement on the fixture's database; fails the test when it cannot.
void sql(const QString& statement, const QVariantList& params = {});
// One value of a query; an invalid QVariant when there is no row.
QVariant sqlValue(const QString& statement, const QVariantList& params = {});
int sqlCount(const QString& table);
Db::Rows sqlRows(const QString& statement, const QVariantList& params = {});

// Writes garbage over the middle leaf page of `object` (a table or an index) in the SQLite file,
// which needs at least three; the file's bytes afterwards. `at` gets where the page starts.
QByteArray damageLeafPage(const QString& file, const QString& object, qint64* at = nullptr);
// The same for the middle page of another type (dbstat's pagetype: "leaf", "internal",
// "overflow"): an overflow page holds part of a value stored across pages.
QByteArray damagePage(const QString& file, const QString& object, const QString& pageType, qint64* at = nullptr);

// The names of the database's tables, lower case, sorted (either engine).
QStringList tableNames();
// An SQL expression giving "text" when expr's value is a text, something else otherwise.
QString typeOfSql(const QString& expr);
// Makes every UPDATE of `table` fail from now on ("injected"), or only those of rows for which
// the SQL condition `when` on NEW holds; a trigger, written the fixture's engine's way.
void failUpdatesOf(const QString& table, const QString& when = QString());

// A user with a hashed password (storedPassword, when given, goes into the column as it is).
void addUser(const QString& login, const QString& password, const QString& level,
             const QString& name = "USER", const QString& sysId = QString(), const QString& storedPassword = QString());
