#pragma once
// Rows for tests, written straight into the fixture's database.
#include <QString>
#include <QVariantList>

#include "platform/Db.h"

// Runs one statement on the fixture's database; fails the test when it cannot.
void sql(const QString& statement, const QVariantList& params = {});
// One value of a query; an invalid QVariant when there is no row.
QVariant sqlValue(const QString& statement, const QVariantList& params = {});
int sqlCount(const QString& table);
Db::Rows sqlRows(const QString& statement, const QVariantList& params = {});

// A user with a hashed password (storedPassword, when given, goes into the column as it is).
void addUser(const QString& login, const QString& password, const QString& level,
             const QString& name = "USER", const QString& sysId = QString(), const QString& storedPassword = QString());
