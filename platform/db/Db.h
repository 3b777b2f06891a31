#pragma once
// Database access. One Session per operation: it opens its own connection to the shared
// database (an SQLite file, or a PostgreSQL server shared by several workstations) and gives it
// up when it goes out of scope. Statements are the same on both engines. Every statement takes its values as
// bound parameters ("?" placeholders, in order) and is read to its end before the helper
// returns, so no statement ever stays active and another connection can write at once.
//
//   Db::Session s;
//   auto rows = s.query("SELECT Name FROM TabLogin WHERE login = ?", {login});
//   if (!rows) { ModErrLog::CheckDatabase(s, "LblEnter: FrmLogin"); return; }
//   for (const Db::Row& r : *rows) ... r.text("Name") ...
// Writes of several rows go inside s.transaction(...). Values: QString (a null QString is the
// empty text), a null QVariant (Conv::NullText()) for NULL, bool as 0/1, QDate/QTime as ISO.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3_stmt;
struct pg_result;

namespace Db {

// A failure: the engine's error number and its text. SQLite's number is its extended result
// code; a server's is its five-character SQLSTATE read as a base-36 number plus ErrServerBase
// (ServerErrorNumber), so the two never meet and the same state always gives the same number.
struct Error {
    qint64 number = 0;
    QString text;
};

enum class Engine { SQLite, Postgres };

// Where Session() connects. The password travels only to the driver: describe() leaves it out.
struct Target {
    Engine engine = Engine::SQLite;
    QString file;         // SQLite: the database file
    QString host;         // server: a host name, or a socket folder when it starts with "/"
    int port = 5432;
    QString name;         // server: the database
    QString user;
    QString password;
    // How the server must prove who it is: libpq's sslmode (SslModes(); empty is "prefer") and
    // the file of the certificate authority that signed the server's certificate ("verify-ca",
    // "verify-full"; empty is libpq's own default, ~/.postgresql/root.crt).
    QString sslMode;
    QString sslRootCert;
    QString describe() const;  // the file, or "host:port/name"
    static Target File(const QString& file) {
        Target t;
        t.file = file;
        return t;
    }
    bool operator==(const Target&) const = default;
};

inline constexpr qint64 ErrServerBase = 1000000000;
// A server's SQLSTATE (e.g. "23505") as an error number; states that are not five letters or
// digits give the number of "XX000" (internal error).
qint64 ServerErrorNumber(const QString& sqlState);

// A value for "LIKE ? ESCAPE '\\'" that matches the text itself: "%", "_" and "\\" in it are
// escaped, so a typed "%" never widens a selection. Add the wildcards around the result:
//   s.query("... WHERE tvid LIKE ? ESCAPE '\\'", {Db::EscapeLike(key) + "%"})
QString EscapeLike(const QString& text);
// A typed search keyword as a value for "LIKE ? ESCAPE '\\'", wildcards around it: "%" and "_"
// keep their wildcard meaning, a backslash is itself on every engine (PostgreSQL would otherwise
// take it as its own escape, SQLite would not).
QString KeywordLike(const QString& keyword);

// Error numbers this layer reports for failures that are not the engine's own.
inline constexpr qint64 ErrDriver = 1;        // a failure the driver reports without a number
inline constexpr qint64 ErrInjected = 1;      // default number of an injected test fault
inline constexpr qint64 ErrCantOpen = 14;     // SQLITE_CANTOPEN: missing or unopenable file
inline constexpr qint64 ErrFileStep = 5000;   // a file step of the repair (link, rename, delete)

// True for SQLITE_CORRUPT and SQLITE_NOTADB (primary or extended code): the damaged-file path.
// Never for a server's number: a server repairs its own files.
bool IsDamage(qint64 number);
// True for a server's "connection lost or refused" states (class 08, 57P01-57P03).
bool IsConnectionLoss(qint64 number);
// True when a lock another connection held was waited for until BusyTimeout() ran out (SQLite's
// SQLITE_BUSY, a server's lock_not_available).
bool IsBusy(qint64 number);
// True for a write the database refuses because it may not be written: SQLite's read-only file
// (SQLITE_READONLY and its extended codes), a server's read-only transaction (25006).
bool IsReadOnly(qint64 number);
// True for a write refused because the disk holding the database is full (SQLite's
// SQLITE_FULL, a server's disk_full).
bool IsDiskFull(qint64 number);
// What a refusal for a busy archive tells the user: how long this workstation waited
// (BusyTimeout() when not given), and whether an SQLite archive was held by a repair, another
// workstation's or (`here`) this one's own.
QString BusyText(int waitedMs = -1, bool repairing = false, bool here = false);

// A repair this process runs on an SQLite file, for as long as the object lives (whoever runs
// the repair holds one around it). Meanwhile this process's other statements on that file fail
// at once instead of waiting out the busy timeout (the repair holds the file for as long as it
// takes, and a window's thread must not stall behind it), and say that this workstation repairs.
class OwnRepair {
public:
    explicit OwnRepair(const QString& databaseFile);
    ~OwnRepair();
    OwnRepair(const OwnRepair&) = delete;
    OwnRepair& operator=(const OwnRepair&) = delete;
private:
    QString file;
};
// True while an OwnRepair of `databaseFile` lives in this process.
bool RepairingHere(const QString& databaseFile);

// While another workstation repairs an SQLite file it holds a marker beside it: the file's
// name + ".repairing", with a kernel lock on it that ends with the repair or its process, so a
// marker left by a crashed repair tells nothing. A workstation that waited out the busy timeout
// looks at it to tell its user why. It has the database file's group and mode (read and write
// bits), so every user who may open the database may look.
class RepairMarker {
public:
    // Made and locked (best effort). Without `waitForIt` it is held only when no one held it:
    // held() tells (the cleanup of a dead repair, which must never touch a live one's files).
    explicit RepairMarker(const QString& databaseFile, bool waitForIt = true);
    ~RepairMarker();                                     // removed, then unlocked
    bool held() const { return fd >= 0; }
    RepairMarker(const RepairMarker&) = delete;
    RepairMarker& operator=(const RepairMarker&) = delete;
private:
    QString path;
    int fd = -1;
};
// True while a repair of `databaseFile` holds its marker.
bool RepairRunning(const QString& databaseFile);

// The values Target::sslMode takes (libpq's sslmode values); empty is "prefer".
const QStringList& SslModes();
bool IsSslMode(const QString& mode);
// Why a target's TLS settings cannot be used ("" when they can): an unknown mode, or a root
// certificate file name the driver's connection text cannot carry.
QString SslProblem(const Target& target);

// One row read into memory. Columns keep the statement's order; names match without case.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> columns, QVariantList values);
    int count() const { return int(vals.size()); }
    const QStringList& columns() const;
    QVariant value(int i) const;                 // invalid QVariant when out of range
    QVariant value(const QString& column) const; // invalid QVariant when no such column
    QString text(const QString& column) const;   // value(column).toString(); NULL gives ""
    bool isNull(const QString& column) const;    // NULL or no such column
    bool has(const QString& column) const;
private:
    friend class Session;   // each() refills one row in place
    std::shared_ptr<const QStringList> cols;
    QVariantList vals;
};
using Rows = std::vector<Row>;

// One row as the engine hands it over, for a reader of very many rows that keeps only its own
// copy of what it needs: no value is converted until asked for. Valid only during the call.
class RawRow {
public:
    bool isNull(int c) const;
    // A text column's bytes in UTF-8 (a number's digits); empty for NULL.
    QByteArrayView utf8(int c) const;
    // A number column's value (a server's boolean as 0 or 1); 0 for NULL.
    qint64 integer(int c) const;
private:
    friend class Session;
    sqlite3_stmt* st = nullptr;
    const pg_result* res = nullptr;
    int row = 0;
};

// What query() gives: used like std::optional<Rows> (empty after a failure). Unlike it,
// `for (const Db::Row& r : *s.query(...))` is safe: * on the temporary hands the rows over.
class Result {
public:
    Result() = default;
    Result(std::nullopt_t) {}
    Result(Rows r) : rows(std::move(r)), valid(true) {}
    explicit operator bool() const { return valid; }
    bool has_value() const { return valid; }
    Rows& operator*() & { return rows; }
    const Rows& operator*() const& { return rows; }
    Rows operator*() && { return std::move(rows); }
    Rows* operator->() { return &rows; }
    const Rows* operator->() const { return &rows; }
    const Rows& value() const { return rows; }  // empty after a failure
private:
    Rows rows;
    bool valid = false;
};

class Session {
public:
    // Connects to the database named by SetTarget/SetDatabaseFile. A missing SQLite file (or
    // none named) fails; it is never created. Check ok() before use. On a server an idle
    // connection of this thread to the same database is taken again when there is one.
    Session();
    // Opens a given existing SQLite file the same way (repair, schema checks, tests).
    explicit Session(const QString& file);
    explicit Session(const Target& target);
    ~Session();  // closes the connection and removes it; no statement outlives it
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return opened; }  // the connection is open
    Engine engine() const { return eng; }
    // Whether the database has this table (any letter case); nullopt when it cannot be asked.
    std::optional<bool> hasTable(const QString& table);
    // The last failure of this session (open, statement or transaction); number 0 when none.
    const Error& error() const { return err; }
    qint64 errorNumber() const { return err.number; }
    QString errorText() const { return err.text; }

    // Runs a statement and returns all its rows; an empty Result on failure (error() tells why).
    Result query(const QString& sql, const QVariantList& params = {});
    // First column of the first row; an invalid QVariant when there is no row; nullopt on failure.
    std::optional<QVariant> scalar(const QString& sql, const QVariantList& params = {});
    // Runs a statement that returns no rows; the number of rows affected, nullopt on failure.
    std::optional<qint64> exec(const QString& sql, const QVariantList& params = {});
    // Calls fn for each row as it is read (large or damaged tables); fn returns false to stop.
    // fn is handed the same Row refilled for each row: a copy it keeps stays as it was.
    // The statement is finished before it returns; false on failure (rows before it were seen).
    bool each(const QString& sql, const QVariantList& params, const std::function<bool(const Row&)>& fn);
    // The same, each row handed over as the engine gives it (RawRow): for reading so many rows
    // that making each value a QVariant would cost more than reading it. On a server the
    // statement's rows arrive together before the first is handed over, so a caller reads a
    // bounded number of rows per statement (LIMIT).
    bool eachRaw(const QString& sql, const QVariantList& params, const std::function<bool(const RawRow&)>& fn);

    // Runs body inside one transaction: commits when body returns true, rolls back when it
    // returns false or a statement inside failed. True when committed. Write transactions never
    // run side by side: SQLite's BEGIN IMMEDIATE takes the file's write lock at once, and on a
    // server every transaction first takes one transaction-level advisory lock, so an operation
    // that counts and then inserts (a new position, a new number) never races another
    // workstation's. Waiting for either lock ends after BusyTimeout().
    // A nested call joins the outer transaction. After false, error() holds the first failure
    // (number 0 when body gave up without a database failure).
    bool transaction(const std::function<bool()>& body);
    // After transaction() returned false: the connection to the server was lost at COMMIT, so
    // the server may have committed or not (its answer never came). Whatever the commit needs
    // (files the rows name) must then be kept until Landed() tells.
    bool commitUnknown() const { return unknownCommit; }

    // How long this connection waits for another's lock (instead of BusyTimeout()): 0 fails at
    // once. For a write that must not hold its caller up behind a lock already waited out.
    void setBusyTimeout(int ms);

    // For each row of `table` that `rest` selects (the statement's text after "FROM table":
    // its WHERE, ORDER BY and LIMIT, with params), in its order: the row's rowid and at most
    // `length` bytes from the start of its BLOB `column`, read without the rest of the value.
    // For a sample of large stored files: on SQLite `substr` would load each whole value, so
    // the rowids are read first (the statement finished) and each value's start through
    // SQLite's incremental BLOB reading, which reads the pages of those bytes only; a row gone
    // meanwhile is left out, a NULL hands empty bytes. On a server the value is sliced in the
    // statement itself (`substring`), which fetches only its leading stored chunks. fn returns
    // false to stop. False on failure.
    bool eachBlobStart(const QString& table, const QString& column, const QString& rest, const QVariantList& params,
                       qsizetype length, const std::function<bool(qint64 rowid, const QByteArray& start)>& fn);

    // Registers a scalar SQL function on this connection (SQLite only); false on failure.
    bool registerFunction(const QString& name, int argCount,
                          std::function<QVariant(const QVariantList&)> fn);

    QString connectionName() const { return name; }

private:
    friend std::optional<Error> CreateFile(const QString&, const QStringList&);
    friend class OneState;
    Session(const QString& file, bool create);
    void open(const Target& target, bool create);
    void openServer(const Target& target);
    bool fail(const Error& e);
    Error toldBusy(Error e) const;  // a busy failure told in words: how long, and why
    bool run(const QString& sql, const QVariantList& params, const std::function<bool(const Row&)>* fn,
             qint64* affected, bool hooked = true, const std::function<bool(const RawRow&)>* raw = nullptr);
    std::optional<Error> onFile(const QString& sql, const QVariantList& params,
                                const std::function<bool(const Row&)>* fn, qint64* affected,
                                const std::function<bool(const RawRow&)>* raw);
    std::optional<Error> onServer(const QString& sql, const QVariantList& params,
                                  const std::function<bool(const Row&)>* fn, qint64* affected, int& rowsSeen,
                                  const std::function<bool(const RawRow&)>* raw);
    QString name;
    Engine eng = Engine::SQLite;
    QString poolKey;     // server connections: the target they reach (pooled when idle)
    bool broken = false; // a failed statement on a server: the connection is not used again
    bool reused = false; // taken from the idle ones and not used yet
    Target server;       // the server reached (to connect again)
    bool opened = false;
    QString dbFile;      // SQLite: the database file
    int lockWait = 0;    // ms this connection waits for another's lock
    bool writeLockHeld = false;  // server: inside a transaction that holds the write lock
    int depth = 0;
    bool txFailed = false;
    bool unknownCommit = false;
    Error err;
};

// A read in several statements through one session (a whole table in blocks, each statement
// short so that none stays open between them) that must see one state of the database while
// other connections go on committing. Only reads may run inside it.
//   On a server the statements run in one REPEATABLE READ transaction: they share one snapshot,
// which no writer waits for; changed() is always false.
//   On SQLite the file keeps a rollback journal, where a read transaction held across the
// statements would make every writer's commit wait until the whole read ends. Instead the state
// is noted when the read begins, and changed() tells whether another connection has committed
// since: the caller then gives up what it read and reads again with the next try. That try
// (HeldTry) holds one read transaction after all, so that it sees one state for sure: a commit
// costs the reader one more read at most, however often others write, and writers wait for the
// held try as for any reader (a writer whose busy timeout runs out first is refused as busy).
class OneState {
public:
    static constexpr int HeldTry = 2;
    // try_ counts from 1. ok() is false when the read could not begin (s.error() says why).
    OneState(Session& s, int try_);
    ~OneState();   // ends the transaction it began; s.error() stays as it was
    OneState(const OneState&) = delete;
    OneState& operator=(const OneState&) = delete;
    bool ok() const { return began; }
    // Whether another connection committed since the read began; nullopt when that cannot be
    // asked (s.error() says why).
    std::optional<bool> changed();

private:
    std::optional<qint64> dataVersion();
    Session& s;
    bool began = false;
    bool inTransaction = false;
    qint64 version = 0;
};

// After a commit whose outcome is unknown (Session::commitUnknown): asks a new connection
// whether the transaction's rows are there. countSql counts rows only that transaction wrote.
// It runs as a write transaction, so it waits until the lost connection's transaction has ended
// on the server (committed or rolled back) and the answer is final. True: committed; false:
// not; nullopt when that cannot be asked either (error holds why, when given).
std::optional<bool> Landed(const QString& countSql, const QVariantList& params, Error* error = nullptr);

// Creates a new, empty database file and runs the statements inside one transaction (schema
// creation only). Fails when the file exists and is not empty. Leaves no file on failure.
std::optional<Error> CreateFile(const QString& file, const QStringList& statements);

struct TableColumns {
    QString table;
    QStringList columns;
};
// Rebuilds a damaged database file. Holds an exclusive lock on `file` throughout (fails,
// touching nothing, when it cannot get it within the busy timeout or `file` is missing); each
// wait for that lock is a test-hook step "WAIT <file>". A statement of this thread that met
// damage in `file` (or CheckIntegrity finding it) noted which file it was and which rebuild of
// it; once the repair holds the lock, a file rebuilt or replaced since is left as it is,
// unchecked (report->repairedElsewhere: another workstation that met the same damage repaired
// it meanwhile), and a file still as it was is rebuilt without checking it first. Without such a
// note it checks the file (PRAGMA integrity_check) and leaves a sound one as it is
// (report->repaired false, no backup). While it works it holds the file's RepairMarker, made
// before any check. It writes the rebuilt copy to `tempFile` (owner-only; a leftover there is removed first), by VACUUM INTO
// when every index reads whole and VACUUM INTO succeeds, else into a fresh schema made by
// createSchema: each table of `tables` with one INSERT ... SELECT that reads no index, and a
// table that cannot be read to its end from the file's own pages (every intact table leaf, those
// cut off below a damaged page matched to their table by their records' shape), so that only rows
// whose own cell or overflow chain is damaged are lost; checks the copy with PRAGMA
// integrity_check; hands it to `account`; keeps the old file's bytes as `file` +
// ".bak-yyyyMMdd-hhmmss" with the file's group and mode; then writes the copy into `file` itself
// with SQLite's online backup, in one transaction of that file, and removes the copy. A repair
// that fails or stops before the write-back removes its copy and its temporary files and leaves
// the file as it was. The file is never renamed or replaced, so connections other workstations hold open stay
// on the one database. nullopt on success, with `report` filled in. (DbRepair.cpp)
// What a repair that ran did: where the old bytes were kept, and for each table of `tables` how
// many rows it held before (-1 when the damaged file could not even count them) and how many
// the repaired file holds.
struct RepairReport {
    struct Table {
        QString table;
        qint64 before = -1;
        qint64 kept = 0;
    };
    bool repaired = false;   // false: the file checked sound under the lock; nothing was done
    bool repairedElsewhere = false;   // the file was rebuilt or replaced since this thread met its
                                      // damage; nothing was checked or done
    QString backup;
    std::vector<Table> tables;
    // Table leaves cut off from every tree whose rows fit no table of `tables`, or several:
    // left out of the repaired file (their bytes stay in the backup).
    int leavesAside = 0;
};
// Run on the rebuilt copy (a Session of its own on `tempFile`) after it checked whole and before it is
// written back: the repair's account goes into the copy, so a repaired file always carries it.
// The report it is handed holds `backup` (the name the backup will have) and each table's
// counts, and `repaired` true. A failure it returns stops the repair, the file left as found.
using RepairAccount = std::function<std::optional<Error>(Session& copy, const RepairReport& report)>;
// Told on the repair's thread as it goes: step of steps (the backup, each table copied or
// salvaged, the check of the copy, the write-back) and what it does, in the user's words. Returning
// false asks the repair to stop; it stops, leaving the file as found and removing its copy and
// temporary files, only while that is still possible (before the write-back begins).
using RepairProgress = std::function<bool(int step, int steps, const QString& what)>;
// A repair stopped because its progress asked it to: the file is as it was found.
inline constexpr qint64 ErrRepairStopped = 5001;
// The backup is written as `file` + ".repair-backup" and renamed to its own name once whole and
// synced, so nothing incomplete ever bears a backup's name.
std::optional<Error> RepairFile(const QString& file, const QString& tempFile,
                                const std::function<bool(const QString&)>& createSchema,
                                const std::vector<TableColumns>& tables, RepairReport* report = nullptr,
                                const RepairAccount& account = {},
                                const RepairProgress& progress = {});

// Clears what a repair of `file` that died (killed, crashed, power lost) left beside it, for the
// next start or check to call before it uses the file. Only what is provably stale goes: the
// repair's marker when no process holds its lock (with it held, a repair runs and nothing is
// touched), the backup's temporary file, the rebuilt copy `tempFile` and its journal, and the
// file's own rollback journal once SQLite, holding the file's exclusive lock, has rolled back
// whatever it had to (a journal that must still roll back is hot: only opening the file may
// end it). The file itself is never changed otherwise; a backup under its own name is whole and
// stays. nullopt when there was nothing left or all of it is gone; the step that failed
// otherwise (the file busy with other workstations leaves its journal for a later call).
std::optional<Error> CleanDeadRepair(const QString& file, const QString& tempFile);

// A check of a whole SQLite file for damage while others use it. The file keeps a rollback
// journal, where a reader holds off every writer's commit for as long as its read lasts (and,
// while a writer waits, every new reader): PRAGMA quick_check is one read over the whole file,
// seconds at a few GB. This reads every page of every table (each row whole, its stored bytes
// too) and of every index in steps, each step one statement of its own that ends once it has
// read for about `stepMs` (a table is taken up again after the last rowid read; an index is one
// step whatever it takes, as its size goes with the rows, never with stored bytes), and rests
// `restFactor` times as long as the step took before the next one, so the check keeps to a
// share of one core and the file is free most of the time. A step refused because the file is
// busy is tried again after a rest. What it does not do that quick_check does: account for
// every page of the file (a page lost to no table or the freelist's own pages), which no
// statement meets either. A table's step reads one row at least (with stepMs 0, one row each).
// `stop`, polled while it reads and rests, ends it early.
// nullopt when every page read (`finished` true) or when stopped (`finished` false); the error
// of the statement that met damage (noted for the repair, as any statement's) or failed.
struct CheckPace {
    int stepMs = 100;
    int restFactor = 3;
};
std::optional<Error> CheckInSteps(const QString& file, const std::atomic<bool>& stop, bool* finished,
                                  const CheckPace& pace = {});

// PRAGMA integrity_check on a file: nullopt when it answers "ok". `quick`: PRAGMA quick_check,
// which finds damaged pages of every table and index in one pass over the file (about a third
// of a second per 150 MB) without matching each index against its table.
std::optional<Error> CheckIntegrity(const QString& file, bool quick = false);

// The database Session() opens. The program hands it over from its settings at start-up; the
// platform layer reads no setting itself. Empty (nothing opens) until then.
void SetTarget(const Target& target);
const Target& CurrentTarget();
void SetDatabaseFile(const QString& file);  // an SQLite target
QString DatabaseFile();                     // the SQLite target's file ("" for a server)
// Closes this thread's idle server connections (before a database is dropped or moved).
void CloseIdleConnections();

// How long a connection waits for another's lock before it fails (default 5000 ms).
void SetBusyTimeout(int ms);
int BusyTimeout();
// On a server, how long a transaction that holds the write lock waits behind a lock taken
// outside the program's own order (a statement run by hand, maintenance) before it gives up
// (default 60000 ms): long enough for the server's own work, not for ever.
void SetHeldLockTimeout(int ms);
int HeldLockTimeout();

// Test hook. Every statement run through this layer, every open and every file step of the
// repair is a "step" that calls the hook first; a matching fault makes that step fail with the
// fault's number and text instead of running. Production never sets one.
struct Fault {
    int atStep = 0;        // fail the N-th step counted from InjectFault (1-based); 0: not by count
    QString containing;    // or: fail the first step whose text contains this (case-insensitive);
                           // opens are "OPEN <file>", file steps "FILE <what> <path>"
    qint64 number = ErrInjected;
    QString text = QStringLiteral("injected failure");
    int times = 1;         // by text: fail this many matching steps, one after another
    // When set, a matching step runs this on its own thread and then goes on instead of failing
    // (another connection acting at that exact point). It may inject the next fault.
    std::function<void()> run = nullptr;
    bool afterStep = false;   // a statement runs first and then fails, as one whose answer was
                              // lost after the server had done it (a COMMIT that landed)
};
void InjectFault(const Fault& f);  // replaces any earlier fault; it fires once (or `times`)
void ClearFault();
bool FaultFired();                 // the last injected fault has fired
int StepsSinceInject();            // steps seen since the last InjectFault/ClearFault

}  // namespace Db
