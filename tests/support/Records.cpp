#include "Records.h"

#include <QTest>

#include "platform/Password.h"

void sql(const QString& statement, const QVariantList& params) {
    Db::Session s;
    if (!s.ok() || !s.exec(statement, params))
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(statement, s.errorText())), __FILE__, __LINE__);
}

Db::Rows sqlRows(const QString& statement, const QVariantList& params) {
    Db::Session s;
    auto rows = s.query(statement, params);
    if (!rows) {
        QTest::qFail(qPrintable(QStringLiteral("%1: %2").arg(statement, s.errorText())), __FILE__, __LINE__);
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

void addUser(const QString& login, const QString& password, const QString& level, const QString& name,
             const QString& sysId, const QString& storedPassword) {
    sql("INSERT INTO TabLogin (SysId, Name, login, Password, Level) VALUES (?, ?, ?, ?, ?)",
        {sysId.isEmpty() ? QString("SYS-" + login) : sysId, name, login,
         storedPassword.isNull() ? Password::Hash(password) : storedPassword, level});
}
