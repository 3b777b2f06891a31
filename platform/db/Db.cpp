#include "platform/db/Db.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "platform/db/DbPages.h"
#include "platform/db/DbSteps.h"
#include "platform/system/Process.h"

namespace Db {

namespace {

int busyTimeoutMs = 5000;
int heldLockTimeoutMs = 60000;
Target currentTarget;   // what Session() opens, handed over at start-up
// Sessions open on worker threads too (the tree's first build): each name must be taken once.
std::atomic<quint64> connectionCounter{0};

// Steps are counted on every thread that runs statements (the tree's first build, the log
// preview's count); a fault is set and cleared by the test's own thread while none runs.
struct HookState {
    std::optional<Fault> fault;
    std::atomic<int> firings{0};
    std::atomic<int> steps{0};
} hook;

// A server's idle connections, kept per thread (a Qt SQL connection belongs to the thread that
// made it), so an operation does not pay for a new login each time.
struct IdleConnection {
    QString name;
    QString key;
    int lockTimeout;
};
constexpr std::size_t MaxIdle = 4;
thread_local std::vector<IdleConnection> idle;

// The one advisory lock every server transaction takes first (an arbitrary fixed number).
constexpr qint64 WriteLockId = 0x51564152;  // "QVAR"

bool isSqlState(const QString& code) {
    if (code.size() != 5)
        return false;
    for (const QChar c : code)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    return true;
}

Error errorOf(const QSqlError& e, Engine engine) {
    if (engine == Engine::Postgres) {
        // A failure without a state comes from the client library: the connection is gone or
        // was never made ("08006" connection failure, "08001" cannot connect).
        QString code = e.nativeErrorCode();
        if (!isSqlState(code))
            code = e.type() == QSqlError::ConnectionError ? QStringLiteral("08001") : QStringLiteral("08006");
        return Error{ServerErrorNumber(code), e.text()};
    }
    bool ok = false;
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

PGconn* serverHandle(const QString& connection) {
    const QVariant h = QSqlDatabase::database(connection, false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(h.data());
}

// "?" placeholders as the server numbers them ($1, $2, ...); a "?" inside a quoted text or name
// stays as it is.
QByteArray numberedPlaceholders(const QString& sql) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('$') + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// A value as the server sends it in text form, as the Qt type the SQLite side gives for it.
QVariant fromServer(const PGresult* r, int row, int column) {
    if (PQgetisnull(r, row, column))
        return QVariant();
    const char* v = PQgetvalue(r, row, column);
    const int length = PQgetlength(r, row, column);
    switch (PQftype(r, column)) {
    case 16: return QVariant(v[0] == 't');                                   // bool
    case 20: case 21: case 23: case 26: return QVariant(qlonglong(std::strtoll(v, nullptr, 10)));
    case 700: case 701: return QVariant(std::strtod(v, nullptr));            // float4, float8
    case 17: {                                                               // bytea, "\x.." text
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &n);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(v, length));                  // text, citext, numeric ...
    }
}

Error serverError(PGconn* conn, const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    QString message = QString::fromUtf8(r ? PQresultErrorMessage(r) : "").trimmed();
    if (message.isEmpty())
        message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    // No state: the client library's own failure, the connection lost or never made.
    return Error{ServerErrorNumber(state ? QString::fromLatin1(state) : QStringLiteral("08006")), message};
}

QVariant sqliteColumn(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, c)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, c));
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                          sqlite3_column_bytes(st, c)));
    case SQLITE_BLOB: {
        const void* b = sqlite3_column_blob(st, c);
        return QVariant(QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(st, c)));
    }
    default: return QVariant();
    }
}

QString serverKey(const Target& t) {
    // The password is part of what makes two targets the same, never of anything shown.
    return QStringLiteral("%1\n%2\n%3\n%4\n%5\n%6\n%7")
        .arg(t.host)
        .arg(t.port)
        .arg(t.name, t.user, t.password, t.sslMode, t.sslRootCert);
}

// A value of the driver's connection text, quoted as libpq reads it.
QString connectValue(const QString& v) {
    QString out = v;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Ends the transaction of connection name, when it is still open: a server connection that was
// lost has nothing left to roll back (the server did), and Qt would only complain on standard
// error that the database is not open.
void rollback(const QString& name) {
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen())
        return;
    QSqlQuery q(db);
    q.exec(QStringLiteral("ROLLBACK"));
    q.finish();
}

void closeConnection(const QString& name) {
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

namespace detail {

sqlite3* sqliteHandle(const QString& connection) {
    const QVariant h = QSqlDatabase::database(connection, false).driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

std::optional<Error> checkStep(const QString& what) {
    const int step = ++hook.steps;
    if (!hook.fault)
        return std::nullopt;
    const Fault& f = *hook.fault;
    const int times = std::max(1, f.times);
    const bool hit = (f.atStep > 0 && step == f.atStep) ||
                     (!f.containing.isEmpty() && what.contains(f.containing, Qt::CaseInsensitive));
    if (!hit)
        return std::nullopt;
    // Two threads meeting matching steps at once fire the fault no more often than it allows.
    for (int fired = hook.firings.load(); fired < times;) {
        if (!hook.firings.compare_exchange_weak(fired, fired + 1))
            continue;
        if (f.run) {
            // Copied first: the action may inject the next fault, which replaces this one.
            const std::function<void()> run = f.run;
            run();
            return std::nullopt;
        }
        return Error{f.number, f.text};
    }
    return std::nullopt;
}

bool faultAfterStep() { return hook.fault && hook.fault->afterStep; }

}  // namespace detail

bool IsDamage(qint64 number) {
    if (number <= 0 || number >= ErrServerBase)
        return false;
    const qint64 primary = number & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

qint64 ServerErrorNumber(const QString& sqlState) {
    const QString code = isSqlState(sqlState) ? sqlState : QStringLiteral("XX000");
    qint64 n = 0;
    for (const QChar c : code)
        n = n * 36 + (c.isDigit() ? c.unicode() - '0' : c.unicode() - 'A' + 10);
    return ErrServerBase + n;
}

bool IsBusy(qint64 number) {
    if (number >= ErrServerBase)
        return number == ServerErrorNumber(QStringLiteral("55P03"));  // lock_not_available
    return number > 0 && (number & 0xFF) == SQLITE_BUSY;
}

bool IsReadOnly(qint64 number) {
    if (number >= ErrServerBase) return number == ServerErrorNumber(QStringLiteral("25006"));
    return number > 0 && (number & 0xFF) == SQLITE_READONLY;
}

bool IsDiskFull(qint64 number) {
    if (number >= ErrServerBase) return number == ServerErrorNumber(QStringLiteral("53100"));
    return number > 0 && (number & 0xFF) == SQLITE_FULL;
}

QString BusyText(int waitedMs, bool repairing, bool here) {
    const double seconds = (waitedMs < 0 ? busyTimeoutMs : waitedMs) / 1000.0;
    if (here)
        return QStringLiteral("The archive is damaged and this workstation is repairing the archive: please try again "
                              "once the repair has ended (its window shows how far it is).");
    if (repairing)
        return QStringLiteral("The archive is being repaired by another workstation: this one waited %1 seconds "
                              "for the repair to finish.").arg(seconds);
    return QStringLiteral("The archive was busy: another program or workstation held it for longer than this one waits "
                          "(%1 seconds).").arg(seconds);
}

namespace {
// The files this process repairs now. A repair's own marker cannot tell it apart: its lock
// conflicts with this process's other descriptors of the marker as with another workstation's.
std::mutex ownRepairsMutex;
QStringList ownRepairs;
std::atomic<int> ownRepairCount{0};
QString sameFile(const QString& file) { return QFileInfo(file).absoluteFilePath(); }
}  // namespace

OwnRepair::OwnRepair(const QString& databaseFile) : file(sameFile(databaseFile)) {
    const std::lock_guard<std::mutex> lock(ownRepairsMutex);
    ownRepairs << file;
    ++ownRepairCount;
}

OwnRepair::~OwnRepair() {
    const std::lock_guard<std::mutex> lock(ownRepairsMutex);
    ownRepairs.removeOne(file);
    --ownRepairCount;
}

bool RepairingHere(const QString& databaseFile) {
    if (ownRepairCount.load() == 0 || databaseFile.isEmpty())
        return false;
    const QString file = sameFile(databaseFile);
    const std::lock_guard<std::mutex> lock(ownRepairsMutex);
    return ownRepairs.contains(file);
}

const QStringList& SslModes() {
    static const QStringList modes{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

bool IsSslMode(const QString& mode) { return mode.isEmpty() || SslModes().contains(mode); }

QString SslProblem(const Target& t) {
    if (!IsSslMode(t.sslMode))
        return QStringLiteral("DBSSLMode \"%1\" is not one of %2 (empty is prefer)")
            .arg(t.sslMode, SslModes().join(QStringLiteral(", ")));
    // The driver turns every ";" of its options into a space, so such a name would reach
    // libpq as another file's.
    if (t.sslRootCert.contains(QLatin1Char(';')))
        return QStringLiteral("DBSSLRootCert \"%1\" holds a \";\", which the database driver cannot pass on; "
                              "move the certificate to a path without one").arg(t.sslRootCert);
    return QString();
}

bool IsConnectionLoss(qint64 number) {
    if (number < ErrServerBase)
        return false;
    static const qint64 first08 = ServerErrorNumber(QStringLiteral("08000"));
    static const qint64 last08 = ServerErrorNumber(QStringLiteral("08ZZZ"));
    return (number >= first08 && number <= last08) || number == ServerErrorNumber(QStringLiteral("57P01")) ||
           number == ServerErrorNumber(QStringLiteral("57P02")) || number == ServerErrorNumber(QStringLiteral("57P03"));
}

QString Target::describe() const {
    if (engine == Engine::SQLite)
        return file;
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(name);
}

QString EscapeLike(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

QString KeywordLike(const QString& keyword) {
    QString k = keyword;
    k.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + k + QLatin1Char('%');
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

// ---- RawRow ------------------------------------------------------------------------------

bool RawRow::isNull(int c) const {
    return st ? sqlite3_column_type(st, c) == SQLITE_NULL : PQgetisnull(res, row, c) != 0;
}

QByteArrayView RawRow::utf8(int c) const {
    if (st) {
        // The text first, then its length: the length is the converted text's.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return text ? QByteArrayView(text, sqlite3_column_bytes(st, c)) : QByteArrayView();
    }
    if (PQgetisnull(res, row, c))
        return {};
    return QByteArrayView(PQgetvalue(res, row, c), PQgetlength(res, row, c));
}

qint64 RawRow::integer(int c) const {
    if (st)
        return sqlite3_column_int64(st, c);
    if (PQgetisnull(res, row, c))
        return 0;
    const char* v = PQgetvalue(res, row, c);
    return PQftype(res, c) == 16 ? qint64(v[0] == 't') : qint64(std::strtoll(v, nullptr, 10));
}

// ---- Session -----------------------------------------------------------------------------

Session::Session() { open(currentTarget, false); }
Session::Session(const QString& file) { open(Target::File(file), false); }
Session::Session(const Target& target) { open(target, false); }
Session::Session(const QString& file, bool create) { open(Target::File(file), create); }

void Session::open(const Target& target, bool create) {
    eng = target.engine;
    if (auto f = detail::checkStep(QStringLiteral("OPEN ") + target.describe())) {
        name = QStringLiteral("qv-db-%1").arg(++connectionCounter);
        fail(*f);
        return;
    }
    if (eng == Engine::Postgres) {
        openServer(target);
        return;
    }
    name = QStringLiteral("qv-db-%1").arg(++connectionCounter);
    const QString& file = target.file;
    dbFile = file;
    // This process's own repair holds the file until it ends: waiting for it helps no one.
    lockWait = RepairingHere(file) ? 0 : busyTimeoutMs;
    if (file.isEmpty() || QFileInfo(file).fileName().isEmpty()) {
        fail(Error{ErrCantOpen, QStringLiteral("no database file is named")});
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockWait));
    // mode=rw: a missing file is an error; only schema creation may make one.
    db.setDatabaseName(uriFor(file, create ? "rwc" : "rw"));
    if (!db.open()) {
        fail(errorOf(db.lastError(), eng));
        return;
    }
    opened = true;
}

void Session::openServer(const Target& target) {
    poolKey = serverKey(target);
    server = target;
    for (auto it = idle.rbegin(); it != idle.rend(); ++it) {
        if (it->key != poolKey)
            continue;
        name = it->name;
        const int timeout = it->lockTimeout;
        idle.erase(std::next(it).base());
        opened = true;
        reused = true;
        lockWait = busyTimeoutMs;
        if (timeout != busyTimeoutMs)
            run(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, busyTimeoutMs)), {}, nullptr, nullptr, false);
        return;
    }
    name = QStringLiteral("qv-db-%1").arg(++connectionCounter);
    if (const QString problem = SslProblem(target); !problem.isEmpty()) {
        fail(Error{ServerErrorNumber(QStringLiteral("08001")), problem});
        return;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(target.host);
    db.setPort(target.port);
    db.setDatabaseName(target.name);
    db.setUserName(target.user);
    db.setPassword(target.password);
    // "prefer" takes TLS when the server offers it, but whoever answers may decline it and be
    // sent the password: only "verify-full" makes sure the server is the one DBHost names.
    QString options = QStringLiteral("sslmode=%1;connect_timeout=10;application_name=Quorvane")
                          .arg(target.sslMode.isEmpty() ? QStringLiteral("prefer") : target.sslMode);
    if (!target.sslRootCert.isEmpty())
        options += QStringLiteral(";sslrootcert=") + connectValue(target.sslRootCert);
    db.setConnectOptions(options);
    if (!db.open()) {
        Error e = errorOf(db.lastError(), eng);
        e.text = db.lastError().databaseText().trimmed();
        if (e.text.isEmpty())
            e.text = db.lastError().text();
        fail(e);
        broken = true;
        return;
    }
    opened = true;
    lockWait = busyTimeoutMs;
    // A lock held by another workstation is waited for as long as SQLite's busy timeout waits
    // (0 there fails at once; 0 here would wait for ever).
    run(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, busyTimeoutMs)), {}, nullptr, nullptr, false);
    // Notices ("already exists, skipping") are not the user's business; warnings and errors are.
    run(QStringLiteral("SET client_min_messages = warning"), {}, nullptr, nullptr, false);
}

Session::~Session() {
    if (!QSqlDatabase::contains(name))
        return;
    // Only the window's thread keeps idle connections: a worker thread's would outlive it.
    if (eng == Engine::Postgres && opened && !broken && depth == 0 && Process::OnWindowThread()) {
        idle.push_back(IdleConnection{name, poolKey, lockWait});
        if (idle.size() > MaxIdle) {
            closeConnection(idle.front().name);
            idle.erase(idle.begin());
        }
        return;
    }
    closeConnection(name);
}

bool Session::fail(const Error& e) {
    err = e;
    if (depth > 0)
        txFailed = true;
    // A server connection that failed once may be gone or inside an aborted transaction: it is
    // closed with the session, and the next operation logs in afresh.
    if (eng == Engine::Postgres)
        broken = true;
    return false;
}

// A statement on the server through its own protocol: the values travel as parameters beside the
// statement, never inside it (bytes in binary, as they are, so a large sealed media is not turned
// into a literal several times its size; texts in UTF-8), and the server gives each the type of
// the column it meets. Rows are handed over one at a time as they arrive.
std::optional<Error> Session::onServer(const QString& sql, const QVariantList& params,
                                       const std::function<bool(const Row&)>* fn, qint64* affected, int& rowsSeen,
                                       const std::function<bool(const RawRow&)>* raw) {
    PGconn* conn = serverHandle(name);
    if (!conn)
        return Error{ServerErrorNumber(QStringLiteral("08003")), QStringLiteral("no server connection")};
    std::vector<QByteArray> values;
    values.reserve(params.size());
    std::vector<const char*> pointers;
    std::vector<int> lengths, formats;
    for (const QVariant& p : params) {
        const QVariant v = bindable(p);
        const bool bytes = !v.isNull() && v.typeId() == QMetaType::QByteArray;
        if (v.isNull())
            values.emplace_back();
        else if (bytes)
            values.push_back(v.toByteArray());
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            values.push_back(QByteArray::number(v.toDouble(), 'g', 17));
        else
            values.push_back(v.toString().toUtf8());
        pointers.push_back(v.isNull() ? nullptr : values.back().constData());
        lengths.push_back(int(values.back().size()));
        formats.push_back(bytes ? 1 : 0);
    }
    const QByteArray text = numberedPlaceholders(sql);
    if (!PQsendQueryParams(conn, text.constData(), int(params.size()), nullptr, pointers.data(), lengths.data(),
                           formats.data(), 0))
        return serverError(conn, nullptr);
    // Rows handed over one by one arrive so too; a raw reader takes a bounded statement's rows
    // together, without a result of their own each.
    if (fn)
        PQsetSingleRowMode(conn);
    std::optional<Error> failure;
    bool more = true;
    std::optional<Row> row;
    // Every result is read, also after the caller has seen enough: the connection is then free.
    while (PGresult* r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            if (raw && more) {
                RawRow rr;
                rr.res = r;
                for (int i = 0; more && i < PQntuples(r); ++i) {
                    rr.row = i;
                    ++rowsSeen;
                    more = (*raw)(rr);
                }
            } else if (fn && more && PQntuples(r) > 0) {
                if (!row) {
                    QStringList names;
                    for (int c = 0; c < PQnfields(r); ++c)
                        names << QString::fromUtf8(PQfname(r, c));
                    row.emplace(std::make_shared<const QStringList>(names), QVariantList(names.size()));
                }
                for (int i = 0; more && i < PQntuples(r); ++i) {
                    for (int c = 0; c < row->vals.size(); ++c)
                        row->vals[c] = fromServer(r, i, c);
                    ++rowsSeen;
                    more = (*fn)(*row);
                }
            }
        } else if (status != PGRES_COMMAND_OK && !failure) {
            failure = serverError(conn, r);
        }
        if (affected && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK))
            *affected = QByteArray(PQcmdTuples(r)).toLongLong();
        PQclear(r);
    }
    return failure;
}

// A statement on the SQLite file through SQLite's own interface: values bound as parameters and
// each row's values read straight into the row handed over (a large table's rows cost no
// conversion beyond their values).
std::optional<Error> Session::onFile(const QString& sql, const QVariantList& params,
                                     const std::function<bool(const Row&)>* fn, qint64* affected,
                                     const std::function<bool(const RawRow&)>* raw) {
    sqlite3* h = detail::sqliteHandle(name);
    if (!h)
        return Error{ErrCantOpen, QStringLiteral("the database is not open")};
    auto failure = [h] {
        return Error{sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h))};
    };
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
        Error e = failure();
        sqlite3_finalize(st);
        return e;
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(st, sqlite3_finalize);
    for (int i = 0; i < params.size(); ++i) {
        const QVariant v = bindable(params.at(i));
        int rc;
        if (v.isNull()) {
            rc = sqlite3_bind_null(st, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
            case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
                rc = sqlite3_bind_int64(st, i + 1, v.toLongLong());
                break;
            case QMetaType::Double: case QMetaType::Float:
                rc = sqlite3_bind_double(st, i + 1, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(st, i + 1, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text64(st, i + 1, t.constData(), sqlite3_uint64(t.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK)
            return failure();
    }
    const int columns = sqlite3_column_count(st);
    std::optional<Row> row;
    if (fn && columns > 0) {
        QStringList names;
        for (int c = 0; c < columns; ++c)
            names << QString::fromUtf8(sqlite3_column_name(st, c));
        row.emplace(std::make_shared<const QStringList>(names), QVariantList(columns));
    }
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return failure();
        if (raw) {
            RawRow rr;
            rr.st = st;
            if (!(*raw)(rr))
                break;
            continue;
        }
        if (!row)
            continue;
        for (int c = 0; c < columns; ++c)
            row->vals[c] = sqliteColumn(st, c);
        if (!(*fn)(*row))
            break;
    }
    if (affected)
        *affected = columns > 0 ? 0 : sqlite3_changes64(h);
    return std::nullopt;
}

std::optional<bool> Session::hasTable(const QString& table) {
    const QString sql = eng == Engine::Postgres
        ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                         "AND table_name = ?")
        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    const auto n = scalar(sql, {eng == Engine::Postgres ? table.toLower() : table});
    if (!n)
        return std::nullopt;
    return n->toLongLong() > 0;
}

bool Session::run(const QString& sql, const QVariantList& params, const std::function<bool(const Row&)>* fn,
                  qint64* affected, bool hooked, const std::function<bool(const RawRow&)>* raw) {
    if (!opened)
        return fail(err.number ? err : Error{ErrCantOpen, QStringLiteral("the database is not open")});
    std::optional<Error> lost;   // a fault that lets its statement run first
    if (hooked) {
        if (auto f = detail::checkStep(sql)) {
            if (!detail::faultAfterStep())
                return fail(*f);
            lost = f;
        }
    }
    if (lost) {
        if (!run(sql, params, fn, affected, false, raw))
            return false;
        return fail(*lost);
    }
    if (eng == Engine::Postgres) {
        int rowsSeen = 0;
        auto failure = onServer(sql, params, fn, affected, rowsSeen, raw);
        if (failure && reused && depth == 0 && rowsSeen == 0 && IsConnectionLoss(failure->number)) {
            // An idle connection the server closed meanwhile (a restart, an idle timeout):
            // nothing of this operation ran on it, so it runs once more on a new one.
            closeConnection(name);
            reused = opened = false;
            openServer(server);
            if (!opened)
                return false;
            failure = onServer(sql, params, fn, affected, rowsSeen, raw);
        }
        reused = false;
        return failure ? fail(toldBusy(*failure)) : true;
    }
    auto failure = onFile(sql, params, fn, affected, raw);
    if (failure && IsDamage(failure->number))
        detail::noteDamage(dbFile, name);
    return failure ? fail(toldBusy(*failure)) : true;
}

Error Session::toldBusy(Error e) const {
    if (!IsBusy(e.number))
        return e;
    // Inside a server transaction that holds the write lock the wait was that lock's limit.
    const int waited = writeLockHeld ? heldLockTimeoutMs : lockWait;
    const bool here = eng == Engine::SQLite && RepairingHere(dbFile);
    const bool repairing = here || (eng == Engine::SQLite && RepairRunning(dbFile));
    e.text = BusyText(waited, repairing, here) + QStringLiteral(" (") + e.text + QLatin1Char(')');
    return e;
}

void Session::setBusyTimeout(int ms) {
    if (!opened)
        return;
    lockWait = std::max(0, ms);
    if (eng == Engine::Postgres) {
        // 0 would wait for ever there.
        run(QStringLiteral("SET lock_timeout = %1").arg(std::max(1, lockWait)), {}, nullptr, nullptr, false);
    } else if (sqlite3* h = detail::sqliteHandle(name)) {
        sqlite3_busy_timeout(h, lockWait);
    }
}

bool Session::each(const QString& sql, const QVariantList& params,
                   const std::function<bool(const Row&)>& fn) {
    return run(sql, params, &fn, nullptr);
}

bool Session::eachRaw(const QString& sql, const QVariantList& params,
                      const std::function<bool(const RawRow&)>& fn) {
    return run(sql, params, nullptr, nullptr, true, &fn);
}

Result Session::query(const QString& sql, const QVariantList& params) {
    Rows rows;
    if (!each(sql, params, [&](const Row& r) { rows.push_back(r); return true; }))
        return std::nullopt;
    return rows;
}

std::optional<QVariant> Session::scalar(const QString& sql, const QVariantList& params) {
    QVariant first;
    if (!each(sql, params, [&](const Row& r) { first = r.value(0); return false; }))
        return std::nullopt;
    return first;
}

std::optional<qint64> Session::exec(const QString& sql, const QVariantList& params) {
    qint64 n = 0;
    if (!run(sql, params, nullptr, &n))
        return std::nullopt;
    return n;
}

bool Session::transaction(const std::function<bool()>& body) {
    if (depth > 0) {  // joins the outer transaction; its failure fails the whole
        const bool ok = body();
        if (!ok)
            txFailed = true;
        return ok && !txFailed;
    }
    if (!opened)
        return fail(err.number ? err : Error{ErrCantOpen, QStringLiteral("the database is not open")});
    err = Error{};
    unknownCommit = false;
    if (eng == Engine::Postgres) {
        if (!exec(QStringLiteral("BEGIN")))
            return false;
        // Not hook steps: part of beginning, as IMMEDIATE is on SQLite. The write lock is
        // queued for as long as SQLite's busy handler waits for the file's (the session's
        // lock_timeout). Once it is held, no other writer of ours can be in the way: a wait
        // behind anything else (a single statement, the server's own maintenance) is not a busy
        // archive and must not refuse the save after the busy timeout, so it has the longer
        // HeldLockTimeout(); a real deadlock is still broken by the server.
        if (!run(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(WriteLockId), {}, nullptr, nullptr, false) ||
            !run(QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max(1, heldLockTimeoutMs)), {}, nullptr,
                 nullptr, false)) {
            rollback(name);
            return false;
        }
        writeLockHeld = true;
    } else if (!exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // IMMEDIATE takes the write lock at once, so two writers wait for each other instead of
        // deadlocking halfway through.
        return false;
    }
    depth = 1;
    txFailed = false;
    const bool ok = body() && !txFailed;
    depth = 0;
    if (ok) {
        const bool committed = exec(QStringLiteral("COMMIT")).has_value();
        writeLockHeld = false;
        if (committed)
            return true;
        // The COMMIT was sent but its answer never came: the server may have committed.
        unknownCommit = IsConnectionLoss(err.number);
    }
    writeLockHeld = false;
    // Not a hook step: a rollback must always run. Closing the connection would roll back too.
    rollback(name);
    return false;
}

bool Session::eachBlobStart(const QString& table, const QString& column, const QString& rest,
                            const QVariantList& params, qsizetype length,
                            const std::function<bool(qint64, const QByteArray&)>& fn) {
    if (eng == Engine::Postgres) {
        // A stored value larger than about 2 kB lies in the table's TOAST chunks; substring
        // fetches the leading chunks only (PostgreSQL 13 and later, compressed values too).
        return each(QStringLiteral("SELECT rowid, substring(%1 FROM 1 FOR ?) FROM %2 %3").arg(column, table, rest),
                    QVariantList{qint64(length)} + params, [&](const Row& r) {
                        return fn(r.value(0).toLongLong(), r.value(1).toByteArray());
                    });
    }
    std::vector<qint64> rowids;
    if (!eachRaw(QStringLiteral("SELECT rowid FROM %1 %2").arg(table, rest), params, [&](const RawRow& r) {
            rowids.push_back(r.integer(0));
            return true;
        }))
        return false;
    if (rowids.empty())
        return true;
    if (auto f = detail::checkStep(QStringLiteral("BLOB %1.%2").arg(table, column)))
        return fail(*f);
    sqlite3* h = detail::sqliteHandle(name);
    if (!h)
        return fail(Error{ErrCantOpen, QStringLiteral("the database is not open")});
    const QByteArray t = table.toUtf8(), c = column.toUtf8();
    // One handle moved from row to row: its read transaction ends when it is closed, before
    // this returns.
    sqlite3_blob* blob = nullptr;
    std::optional<Error> failure;
    for (const qint64 rowid : rowids) {
        int rc = blob ? sqlite3_blob_reopen(blob, rowid) : sqlite3_blob_open(h, "main", t.constData(), c.constData(), rowid, 0, &blob);
        QByteArray start;
        if (rc == SQLITE_OK) {
            start.resize(std::min<qsizetype>(length, sqlite3_blob_bytes(blob)));
            rc = sqlite3_blob_read(blob, start.data(), int(start.size()), 0);
        }
        if (rc != SQLITE_OK) {
            const Error e{sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h))};
            // A handle that failed is of no further use.
            sqlite3_blob_close(blob);
            blob = nullptr;
            // A row deleted since its rowid was read, or one whose value is NULL.
            if ((rc & 0xFF) != SQLITE_ERROR) {
                failure = e;
                break;
            }
            start.clear();
        }
        if (!fn(rowid, start))
            break;
    }
    sqlite3_blob_close(blob);
    if (failure && IsDamage(failure->number))
        detail::noteDamage(dbFile, name);
    return failure ? fail(toldBusy(*failure)) : true;
}

namespace {

QVariant fromSqlite(sqlite3_value* v) {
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
    sqlite3* handle = detail::sqliteHandle(name);
    if (!handle)
        return false;
    auto* owned = new SqlFunction(std::move(fn));
    const int rc = sqlite3_create_function_v2(
        handle, fname.toUtf8().constData(), argCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, owned,
        callFunction, nullptr, nullptr, [](void* p) { delete static_cast<SqlFunction*>(p); });
    if (rc != SQLITE_OK)
        return fail(Error{rc, QString::fromUtf8(sqlite3_errstr(rc))});
    return true;
}

OneState::OneState(Session& session, int try_) : s(session) {
    if (!s.ok())
        return;
    // Not hook steps: like a transaction's beginning, they are part of the read's frame.
    if (s.engine() == Engine::Postgres || try_ >= HeldTry) {
        const QString begin = s.engine() == Engine::Postgres
            ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")
            : QStringLiteral("BEGIN");
        began = inTransaction = s.run(begin, {}, nullptr, nullptr, false);
        return;
    }
    const auto v = dataVersion();
    began = v.has_value();
    version = v.value_or(0);
}

OneState::~OneState() {
    if (!inTransaction)
        return;
    const Error kept = s.err;
    s.run(QStringLiteral("COMMIT"), {}, nullptr, nullptr, false);
    s.err = kept;
}

std::optional<bool> OneState::changed() {
    if (!began)
        return std::nullopt;
    if (inTransaction)
        return false;
    const auto v = dataVersion();
    if (!v)
        return std::nullopt;
    return *v != version;
}

// Changes whenever another connection has committed to the file (this connection never writes).
std::optional<qint64> OneState::dataVersion() {
    qint64 v = 0;
    const std::function<bool(const Row&)> read = [&](const Row& r) {
        v = r.value(0).toLongLong();
        return false;
    };
    if (!s.run(QStringLiteral("PRAGMA data_version"), {}, &read, nullptr, false))
        return std::nullopt;
    return v;
}

std::optional<bool> Landed(const QString& countSql, const QVariantList& params, Error* error) {
    Session s;
    std::optional<bool> there;
    // The lost connection's transaction holds the write lock until the server has ended it, so
    // once this one holds it the rows are there for good or not at all.
    const bool asked = s.ok() && s.transaction([&] {
        const auto n = s.scalar(countSql, params);
        if (n)
            there = n->toLongLong() > 0;
        return n.has_value();
    });
    if (asked && there)
        return there;
    if (error)
        *error = s.error();
    return std::nullopt;
}

// ---- Files -------------------------------------------------------------------------------

std::optional<Error> CreateFile(const QString& file, const QStringList& statements) {
    const QFileInfo fi(file);
    if (fi.exists() && fi.size() > 0)
        return Error{ErrFileStep, QStringLiteral("the database file exists already: ") + file};
    std::optional<Error> failure;
    {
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

namespace {

// The condition of a partial index ("WHERE ..." after its column list; empty for a whole one),
// which a statement naming the index must repeat for SQLite to read through it.
QString partialCondition(const QString& createIndex) {
    int depth = 0;
    QChar quote;
    for (int i = 0; i < createIndex.size(); ++i) {
        const QChar ch = createIndex.at(i);
        if (!quote.isNull()) {
            if (ch == quote) quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"') || ch == QLatin1Char('`')) {
            quote = ch;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')') && --depth == 0) {
            const QString rest = createIndex.mid(i + 1).trimmed();
            return rest.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive) ? rest : QString();
        }
    }
    return QString();
}

}  // namespace

namespace detail {
QString quotedName(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}
}  // namespace detail

std::optional<Error> CheckInSteps(const QString& file, const std::atomic<bool>& stop, bool* finished, const CheckPace& pace) {
    using Clock = std::chrono::steady_clock;
    if (finished) *finished = false;
    Session s(file);
    if (!s.ok()) return s.error();
    sqlite3* h = detail::sqliteHandle(s.connectionName());
    if (!h) return Error{ErrCantOpen, QStringLiteral("the database is not open")};
    // An end asked for while an index is read need not wait for the whole index.
    sqlite3_progress_handler(
        h, 1000, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
        const_cast<std::atomic<bool>*>(&stop));
    // A writer holding the file makes a step wait no longer than a step lasts: it is tried again.
    s.setBusyTimeout(pace.stepMs);
    const auto stepLength = std::chrono::milliseconds(std::max(0, pace.stepMs));
    auto rest = [&](Clock::duration took) {
        const auto until = Clock::now() + std::max<Clock::duration>(took, std::chrono::milliseconds(1)) * std::max(0, pace.restFactor);
        while (!stop && Clock::now() < until)
            std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(20)));
        return !stop;
    };
    // One step, tried again while the file is busy. False when the check ends here: stopped,
    // or failed (`failure` set).
    std::optional<Error> failure;
    auto step = [&](const std::function<bool()>& read) {
        for (;;) {
            if (stop) return false;
            const auto began = Clock::now();
            const bool ok = read();
            const auto took = Clock::now() - began;
            if (ok) return rest(took);
            if (stop) return false;
            if (!IsBusy(s.errorNumber())) {
                failure = s.error();
                return false;
            }
            if (!rest(std::max<Clock::duration>(took, std::chrono::milliseconds(std::max(1, pace.stepMs))))) return false;
        }
    };

    struct Tree {
        QString name, table, condition;
        bool index = false;
    };
    std::vector<Tree> trees;
    if (!step([&] {
            trees.clear();
            return s.each(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN ('table', 'index') "
                                         "AND rootpage > 0 ORDER BY type DESC, name"),
                          {}, [&](const Row& r) {
                              const bool index = r.text(QStringLiteral("type")) == QLatin1String("index");
                              trees.push_back(Tree{r.text(QStringLiteral("name")), r.text(QStringLiteral("tbl_name")),
                                                   index ? partialCondition(r.text(QStringLiteral("sql"))) : QString(), index});
                              return true;
                          });
        }))
        return failure;
    for (const Tree& t : trees) {
        if (t.index) {
            // Every entry's whole key (rowid last): every page of the index, its overflow too.
            if (!step([&] {
                    return s.scalar(QStringLiteral("SELECT total(rowid) FROM %1 INDEXED BY %2 %3")
                                        .arg(detail::quotedName(t.table), detail::quotedName(t.name), t.condition))
                        .has_value();
                }))
                return failure;
            continue;
        }
        // Rows in rowid order, each read whole, in steps that take up after the last one read.
        const QString walk = QStringLiteral("SELECT rowid, * FROM %1 WHERE rowid > ? ORDER BY rowid").arg(detail::quotedName(t.name));
        qint64 after = std::numeric_limits<qint64>::min();
        for (bool more = true; more;) {
            if (!step([&] {
                    more = false;
                    const auto began = Clock::now();
                    return s.eachRaw(walk, {after}, [&](const RawRow& r) {
                        after = r.integer(0);
                        more = Clock::now() - began >= stepLength;
                        return !more;
                    });
                }))
                return failure;
        }
    }
    // The file's structure, which reading rows does not show (an overflow chain's length and its
    // last page number, a page claimed twice, keys out of order): read from the pages themselves,
    // each step inside a read transaction so that no writer changes a page under it.
    Pages::Check structure;
    std::optional<Error> damage;
    for (bool more = true; more && !damage;) {
        if (!step([&] {
                const auto began = Clock::now();
                if (!s.exec(QStringLiteral("BEGIN")))
                    return false;
                const bool locked = s.scalar(QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1")).has_value();
                const auto source = locked ? Pages::SourceOf(h) : std::nullopt;
                const auto got = source ? structure.step(*source, [&] { return !stop && Clock::now() - began < stepLength; })
                                        : Pages::Check::Result::Unreadable;
                // A refused lock (busy) is the step's failure: the transaction ends, its error stays.
                if (!locked) {
                    s.exec(QStringLiteral("ROLLBACK"));
                    return false;
                }
                s.exec(QStringLiteral("COMMIT"));
                more = got == Pages::Check::Result::More;
                if (got == Pages::Check::Result::Damaged || got == Pages::Check::Result::Unreadable)
                    damage = Error{SQLITE_CORRUPT, structure.problem().isEmpty() ? QStringLiteral("the file cannot be read by pages")
                                                                                 : structure.problem()};
                return true;
            }))
            return failure;
    }
    if (damage) {
        detail::noteDamage(file, s.connectionName());
        return damage;
    }
    if (finished) *finished = true;
    return std::nullopt;
}

std::optional<Error> CheckIntegrity(const QString& file, bool quick) {
    Session s(file);
    auto rows = s.query(quick ? QStringLiteral("PRAGMA quick_check") : QStringLiteral("PRAGMA integrity_check"));
    if (!rows)
        return s.error();
    QStringList problems;
    for (const Row& r : *rows)
        problems << r.value(0).toString();
    if (problems == QStringList{QStringLiteral("ok")})
        return std::nullopt;
    detail::noteDamage(file, s.connectionName());
    return Error{SQLITE_CORRUPT, problems.join(QLatin1Char('\n'))};
}

void SetTarget(const Target& target) {
    if (!(target == currentTarget))
        CloseIdleConnections();
    currentTarget = target;
}
const Target& CurrentTarget() { return currentTarget; }
void SetDatabaseFile(const QString& file) { SetTarget(Target::File(file)); }
QString DatabaseFile() { return currentTarget.engine == Engine::SQLite ? currentTarget.file : QString(); }

void CloseIdleConnections() {
    for (const IdleConnection& c : idle)
        closeConnection(c.name);
    idle.clear();
}

void SetBusyTimeout(int ms) { busyTimeoutMs = ms; }
int BusyTimeout() { return busyTimeoutMs; }
void SetHeldLockTimeout(int ms) { heldLockTimeoutMs = ms; }
int HeldLockTimeout() { return heldLockTimeoutMs; }

// ---- Test hook ---------------------------------------------------------------------------

void InjectFault(const Fault& f) {
    hook.fault = f;
    hook.firings = 0;
    hook.steps = 0;
}

void ClearFault() {
    hook.fault.reset();
    hook.firings = 0;
    hook.steps = 0;
}

bool FaultFired() { return hook.firings > 0; }
int StepsSinceInject() { return hook.steps; }

}  // namespace Db
