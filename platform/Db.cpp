/*
 * Runs SQL on SQLite files through Qt's QSQLITE driver, one uniquely named connection per Session.
 * A Session opens its file by URI in rw mode, or rwc when creating, with the shared busy timeout;
 * each, query, scalar and exec prepare, bind values converted by bindable and record any failure
 * as the session's error, which transaction turns into a rollback. Opens and the statements of
 * each and exec first pass detail::checkStep, the test hook that counts steps and fires one
 * injected fault.
 */
#include "platform/Db.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

#include <sqlite3.h>

#include "platform/DbSteps.h"

namespace Db {

namespace {

// Passed to each new connection as QSQLITE_BUSY_TIMEOUT, so SetBusyTimeout reaches only sessions
// opened afterwards.
int busyTimeoutMs = 5000;
QString databaseFile;   // what Session() opens, handed over at start-up
// Gives every Session its own connection name, qv-db-1, qv-db-2 and so on, since Qt keeps one
// connection per name.
quint64 connectionCounter = 0;

// The test hook: the armed fault, whether it has fired (once per inject), and how many steps
// checkStep has counted since the last inject or clear.
struct HookState {
    std::optional<Fault> fault;
    bool fired = false;
    int steps = 0;
} hook;

Error errorOf(const QSqlError& e) {
    bool ok = false;
    // A native code that is not a number, such as an empty one, becomes ErrDriver.
    const qint64 n = e.nativeErrorCode().toLongLong(&ok);
    return Error{ok ? n : ErrDriver, e.text()};
}

// Values as the columns keep them: dates and times as ISO text, Booleans as 0/1. A null QString
// inside a valid QVariant is an empty text, not NULL: only a null QVariant writes NULL.
QVariant bindable(const QVariant& v) {
    if (v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull() ? QVariant(QString(QLatin1String(""))) : v;
    case QMetaType::Bool: return QVariant(qint64(v.toBool() ? 1 : 0));
    case QMetaType::QDate: return QVariant(v.toDate().toString(Qt::ISODate));
    case QMetaType::QTime: return QVariant(v.toTime().toString(QStringLiteral("HH:mm:ss")));
    case QMetaType::QDateTime: return QVariant(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default: return v;
    }
}

QString uriFor(const QString& file, const char* mode) {
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

}  // namespace

namespace detail {

std::optional<Error> checkStep(const QString& what) {
    // Every call counts, armed or not, so a test can first count a run's steps and then aim atStep
    // at one of them.
    ++hook.steps;
    if (!hook.fault || hook.fired)
        return std::nullopt;
    const Fault& f = *hook.fault;
    // A hit is either the numbered step (atStep 3 fails the third checked step) or any step whose
    // text contains the given text, compared case-insensitively; after one hit nothing more fails.
    const bool hit = (f.atStep > 0 && hook.steps == f.atStep) ||
                     (!f.containing.isEmpty() && what.contains(f.containing, Qt::CaseInsensitive));
    if (!hit)
        return std::nullopt;
    hook.fired = true;
    return Error{f.number, f.text};
}

}  // namespace detail

bool IsDamage(qint64 number) {
    if (number <= 0)
        return false;
    // Extended codes keep their primary code in the low byte, so SQLITE_CORRUPT_INDEX counts as
    // damage just as SQLITE_CORRUPT does; zero and negative numbers never do.
    const qint64 primary = number & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

QString EscapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Example: 50%_off becomes 50\%\_off; the escapes work only in a LIKE that declares ESCAPE
        // '\'.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// ---- Row ---------------------------------------------------------------------------------

Row::Row(std::shared_ptr<const QStringList> columns, QVariantList values)
    : cols(std::move(columns)), vals(std::move(values)) {}

const QStringList& Row::columns() const {
    static const QStringList none;
    return cols ? *cols : none;
}

QVariant Row::value(int i) const { return i >= 0 && i < vals.size() ? vals.at(i) : QVariant(); }

QVariant Row::value(const QString& column) const {
    if (!cols)
        return QVariant();
    for (int i = 0; i < cols->size(); ++i)
        if (cols->at(i).compare(column, Qt::CaseInsensitive) == 0)
            return value(i);
    return QVariant();
}

QString Row::text(const QString& column) const { return value(column).toString(); }
bool Row::isNull(const QString& column) const { return value(column).isNull(); }
bool Row::has(const QString& column) const {
    return cols && cols->contains(column, Qt::CaseInsensitive);
}

// ---- Session -----------------------------------------------------------------------------

Session::Session() { open(databaseFile, false); }
Session::Session(const QString& file) { open(file, false); }
Session::Session(const QString& file, bool create) { open(file, create); }

void Session::open(const QString& file, bool create) {
    // The name is taken before anything can fail, so the destructor can always look it up.
    name = QStringLiteral("qv-db-%1").arg(++connectionCounter);
    if (auto f = detail::checkStep(QStringLiteral("OPEN ") + file)) {
        fail(*f);
        return;
    }
    // A path such as data/ has an empty file name and is refused before Qt is asked.
    if (file.isEmpty() || QFileInfo(file).fileName().isEmpty()) {
        fail(Error{ErrCantOpen, QStringLiteral("no database file is named")});
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    // mode=rw: a missing file is an error; only schema creation may make one.
    db.setDatabaseName(uriFor(file, create ? "rwc" : "rw"));
    if (!db.open()) {
        fail(errorOf(db.lastError()));
        return;
    }
    opened = true;
}

Session::~Session() {
    if (!QSqlDatabase::contains(name))
        return;
    {
        // This QSqlDatabase copy must be gone before removeDatabase, or Qt reports the connection
        // as still in use.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Returns false so callers can return fail(...); inside a transaction it also marks the
// transaction failed, so a body that ignores a failed statement still rolls back.
bool Session::fail(const Error& e) {
    err = e;
    if (depth > 0)
        txFailed = true;
    return false;
}

bool Session::each(const QString& sql, const QVariantList& params,
                   const std::function<bool(const Row&)>& fn) {
    // After a failed open the open's own error is reported again; otherwise a generic one.
    if (!opened)
        return fail(err.number ? err : Error{ErrCantOpen, QStringLiteral("the database is not open")});
    if (auto f = detail::checkStep(sql))
        return fail(*f);
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return fail(errorOf(q.lastError()));
    for (const QVariant& v : params)
        q.addBindValue(bindable(v));
    if (!q.exec()) {
        Error e = errorOf(q.lastError());
        q.finish();
        return fail(e);
    }
    // A statement that returns no rows, such as an UPDATE, never calls fn.
    if (q.isSelect()) {
        const QSqlRecord rec = q.record();
        QStringList names;
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
        // One row refilled in place: a big table costs no allocation per row beyond its values
        // (a row the caller copied is shared, and the refill leaves the copy as it was).
        Row row(std::make_shared<const QStringList>(names), QVariantList(names.size()));
        bool more = true;
        while (more && q.next()) {
            for (int i = 0; i < names.size(); ++i)
                row.vals[i] = q.value(i);
            // fn returning false stops the reading, and an error after that point is not looked
            // at.
            more = fn(row);
        }
        if (more && q.lastError().isValid()) {
            Error e = errorOf(q.lastError());
            q.finish();
            return fail(e);
        }
    }
    q.finish();
    return true;
}

Result Session::query(const QString& sql, const QVariantList& params) {
    Rows rows;
    if (!each(sql, params, [&](const Row& r) { rows.push_back(r); return true; }))
        return std::nullopt;
    return rows;
}

std::optional<QVariant> Session::scalar(const QString& sql, const QVariantList& params) {
    QVariant first;
    // Stops after the first row; no rows gives an invalid QVariant, which differs from the nullopt
    // of a failure.
    if (!each(sql, params, [&](const Row& r) { first = r.value(0); return false; }))
        return std::nullopt;
    return first;
}

std::optional<qint64> Session::exec(const QString& sql, const QVariantList& params) {
    if (!opened) {
        fail(err.number ? err : Error{ErrCantOpen, QStringLiteral("the database is not open")});
        return std::nullopt;
    }
    if (auto f = detail::checkStep(sql)) {
        fail(*f);
        return std::nullopt;
    }
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        fail(errorOf(q.lastError()));
        return std::nullopt;
    }
    for (const QVariant& v : params)
        q.addBindValue(bindable(v));
    if (!q.exec()) {
        Error e = errorOf(q.lastError());
        q.finish();
        fail(e);
        return std::nullopt;
    }
    // Zero affected rows is still success: callers test has_value, not the count.
    const qint64 n = q.numRowsAffected();
    q.finish();
    return n;
}

bool Session::transaction(const std::function<bool()>& body) {
    if (depth > 0) {  // joins the outer transaction; its failure fails the whole
        const bool ok = body();
        if (!ok)
            txFailed = true;
        // False when this body or any earlier statement of the outer transaction failed.
        return ok && !txFailed;
    }
    if (!opened)
        return fail(err.number ? err : Error{ErrCantOpen, QStringLiteral("the database is not open")});
    // Cleared so that error() after a failed transaction tells of this one, not of an earlier
    // failure.
    err = Error{};
    // IMMEDIATE takes the write lock at once, so two writers wait for each other instead of
    // deadlocking halfway through.
    if (!exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    depth = 1;
    txFailed = false;
    // txFailed catches a statement that failed inside body even when body returns true.
    const bool ok = body() && !txFailed;
    depth = 0;
    // A failed COMMIT falls through to the rollback as a failed body does.
    if (ok) {
        if (exec(QStringLiteral("COMMIT")))
            return true;
    }
    // Not a hook step: a rollback must always run. Closing the connection would roll back too.
    QSqlQuery q(QSqlDatabase::database(name, false));
    q.exec(QStringLiteral("ROLLBACK"));
    q.finish();
    return false;
}

namespace {

QVariant fromSqlite(sqlite3_value* v) {
    // NULL and any other type become an invalid QVariant; text and blobs are copied with their
    // byte lengths, so embedded zero bytes survive.
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT: return QVariant(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                          sqlite3_value_bytes(v)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    default: return QVariant();
    }
}

void toSqlite(sqlite3_context* ctx, const QVariant& r) {
    if (r.isNull()) {
        sqlite3_result_null(ctx);
        return;
    }
    switch (r.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: sqlite3_result_int64(ctx, r.toLongLong()); break;
    case QMetaType::Double: sqlite3_result_double(ctx, r.toDouble()); break;
    case QMetaType::QByteArray: {
        const QByteArray b = r.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes before the local QByteArray goes away.
        sqlite3_result_blob64(ctx, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray t = r.toString().toUtf8();
        sqlite3_result_text64(ctx, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

using SqlFunction = std::function<QVariant(const QVariantList&)>;

void callFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The user data is the SqlFunction that registerFunction allocated for this name.
    auto* fn = static_cast<SqlFunction*>(sqlite3_user_data(ctx));
    QVariantList args;
    for (int i = 0; i < argc; ++i)
        args << fromSqlite(argv[i]);
    toSqlite(ctx, (*fn)(args));
}

}  // namespace

bool Session::registerFunction(const QString& fname, int argCount, SqlFunction fn) {
    if (!opened)
        return false;
    QSqlDatabase db = QSqlDatabase::database(name, false);
    const QVariant h = db.driver()->handle();
    // Like an unopened session, a driver handle that is not a sqlite3* returns false without
    // recording an error.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* handle = *static_cast<sqlite3* const*>(h.data());
    auto* owned = new SqlFunction(std::move(fn));
    // SQLite owns the function from here and frees it through the destroy callback, also when
    // registration fails; SQLITE_DETERMINISTIC lets SQLite reuse a result, so fn must give equal
    // results for equal arguments.
    const int rc = sqlite3_create_function_v2(
        handle, fname.toUtf8().constData(), argCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned,
        callFunction, nullptr, nullptr, [](void* p) { delete static_cast<SqlFunction*>(p); });
    if (rc != SQLITE_OK)
        return fail(Error{rc, QString::fromUtf8(sqlite3_errstr(rc))});
    return true;
}

// ---- Files -------------------------------------------------------------------------------

std::optional<Error> CreateFile(const QString& file, const QStringList& statements) {
    const QFileInfo fi(file);
    // An empty file at the path is accepted and filled; only one with content is refused.
    if (fi.exists() && fi.size() > 0)
        return Error{ErrFileStep, QStringLiteral("the database file exists already: ") + file};
    std::optional<Error> failure;
    {
        // The session is closed by the end of this block, before the file is removed or its mode
        // changed.
        Session s(file, true);
        if (!s.ok()) {
            failure = s.error();
        } else if (!s.transaction([&] {
                       for (const QString& st : statements)
                           if (!s.exec(st))
                               return false;
                       return true;
                   })) {
            failure = s.error();
        }
    }
    if (failure) {
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-journal"));
        return failure;
    }
    // SQLite has no password: the file is the owner's only until an administrator shares it.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return std::nullopt;
}

std::optional<Error> CheckIntegrity(const QString& file) {
    Session s(file);
    auto rows = s.query(QStringLiteral("PRAGMA integrity_check"));
    if (!rows)
        return s.error();
    QStringList problems;
    for (const Row& r : *rows)
        problems << r.value(0).toString();
    // Sound only when integrity_check answers with the single row ok; otherwise every problem line
    // goes into one error numbered SQLITE_CORRUPT.
    if (problems == QStringList{QStringLiteral("ok")})
        return std::nullopt;
    return Error{SQLITE_CORRUPT, problems.join(QLatin1Char('\n'))};
}

void SetDatabaseFile(const QString& file) { databaseFile = file; }
QString DatabaseFile() { return databaseFile; }

void SetBusyTimeout(int ms) { busyTimeoutMs = ms; }
int BusyTimeout() { return busyTimeoutMs; }

// ---- Test hook ---------------------------------------------------------------------------

void InjectFault(const Fault& f) {
    // Arming resets the count, so atStep counts from this call.
    hook.fault = f;
    hook.fired = false;
    hook.steps = 0;
}

void ClearFault() {
    hook.fault.reset();
    hook.fired = false;
    hook.steps = 0;
}

bool FaultFired() { return hook.fired; }
int StepsSinceInject() { return hook.steps; }

}  // namespace Db
