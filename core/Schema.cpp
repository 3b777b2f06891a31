#include "core/Schema.h"

namespace Schema {

namespace {

enum class Kind { Text, Bool, Date, Time, Integer, Bytes };

struct Column {
    const char* name;
    Kind kind;
};

struct Table {
    const char* name;
    std::vector<Column> columns;
};

// The tables in their column order. Texts compare without case like the rest of the system;
// dates and times are ISO texts, refused when they are anything else, so a date that missed
// its conversion fails its operation instead of sorting wrongly; Booleans are 0/1 and read
// False when an insert leaves them out.
const std::vector<Table>& tables() {
    static const std::vector<Table> t = {
        {"TabMain",
         {{"SerialNo", Kind::Text}, {"Title", Kind::Text}, {"tDesc", Kind::Text}, {"NoRuj", Kind::Text},
          {"Bil", Kind::Text}, {"Tindakan", Kind::Text}, {"TarikhTerima", Kind::Date}, {"Drpd", Kind::Text},
          {"Kpd", Kind::Text}, {"SourceId", Kind::Text}, {"DateInsert", Kind::Date}, {"MaterialDate", Kind::Date},
          {"UserInsert", Kind::Text}, {"Allow2Public", Kind::Bool}, {"CatId", Kind::Text}, {"TvIdx", Kind::Text}}},
        {"TabSerialNo",
         {{"SerialNo", Kind::Text}, {"tIndex", Kind::Text}, {"FileName", Kind::Bytes}, {"FileWithExt", Kind::Text},
          {"Folder", Kind::Bool}, {"MediaiD", Kind::Text}, {"Title", Kind::Text}, {"tDesc", Kind::Text},
          {"Note", Kind::Text}, {"COPY", Kind::Bool}, {"UserInsert", Kind::Text}}},
        {"TabTV", {{"tvid", Kind::Text}, {"tExt", Kind::Text}, {"Rec", Kind::Bool}, {"UserInsert", Kind::Text}}},
        {"TabSource", {{"SourceId", Kind::Text}, {"Source", Kind::Text}, {"tDesc", Kind::Text}}},
        {"TabLogin",
         {{"SysId", Kind::Text}, {"Name", Kind::Text}, {"ic", Kind::Text}, {"EmpNo", Kind::Text},
          {"Dept", Kind::Text}, {"Position", Kind::Text}, {"DateReg", Kind::Date}, {"login", Kind::Text},
          {"Password", Kind::Text}, {"Level", Kind::Text}}},
        {"TabLog",
         {{"UserId", Kind::Text}, {"Name", Kind::Text}, {"UserType", Kind::Text}, {"LogInDate", Kind::Date},
          {"LogInTime", Kind::Time}, {"LogOutDate", Kind::Date}, {"LogOutTime", Kind::Time}, {"Wks", Kind::Text}}},
        {"TabErrLog",
         {{"Date", Kind::Date}, {"Time", Kind::Time}, {"ErrNo", Kind::Integer}, {"ErrDesc", Kind::Text},
          {"SubName", Kind::Text}, {"Terminal", Kind::Text}}},
        // Values the archive keeps about itself, one row per name (the key's check value).
        {"TabSetting", {{"Name", Kind::Text}, {"Value", Kind::Text}}},
    };
    return t;
}

// Tables added after archives were first made, each with the indexes it is made with:
// EnsureTables adds them to an older archive.
struct AddedTable {
    const char* name;
    std::vector<const char*> indexes;   // complete CREATE INDEX statements
};
const std::vector<AddedTable>& addedTables() {
    static const std::vector<AddedTable> a = {
        {"TabSetting", {"CREATE UNIQUE INDEX TabSetting_Name ON TabSetting (Name)"}},
    };
    return a;
}

QStringList addedTableIndexes(const AddedTable& a) {
    QStringList out;
    for (const char* index : a.indexes) out << QLatin1String(index);
    return out;
}
QStringList addedTableIndexes() {
    QStringList out;
    for (const AddedTable& a : addedTables()) out << addedTableIndexes(a);
    return out;
}

const Table& tableNamed(const char* name) {
    for (const Table& t : tables())
        if (qstrcmp(t.name, name) == 0) return t;
    Q_UNREACHABLE();
}

// Both engines get the same tables: on SQLite the names keep their spelling (archives made
// before are spelt so) and texts are NOCASE; on a server names are folded to lower case, as its
// unquoted names are, and texts are citext, so comparisons, LIKE, ORDER BY and the unique
// indexes ignore case there too. A date or time is ISO text on both, checked the engine's way.
QString columnDefinition(const Column& c, Db::Engine engine) {
    const bool server = engine == Db::Engine::Postgres;
    const QString n = QStringLiteral("\"%1\"").arg(server ? QString::fromLatin1(c.name).toLower() : QLatin1String(c.name));
    switch (c.kind) {
    case Kind::Text: return n + (server ? QStringLiteral(" citext") : QStringLiteral(" TEXT COLLATE NOCASE"));
    case Kind::Bool: return n + QStringLiteral(" INTEGER NOT NULL DEFAULT 0 CHECK (%1 IN (0, 1))").arg(n);
    case Kind::Date:
        return n + (server ? QStringLiteral(" text CHECK (%1 IS NULL OR to_char(%1::date, 'YYYY-MM-DD') = %1)")
                           : QStringLiteral(" TEXT CHECK (%1 IS NULL OR date(%1, '+0 days') IS %1)")).arg(n);
    case Kind::Time:
        return n + (server ? QStringLiteral(" text CHECK (%1 IS NULL OR to_char(%1::time, 'HH24:MI:SS') = %1)")
                           : QStringLiteral(" TEXT CHECK (%1 IS NULL OR time(%1, '+0 seconds') IS %1)")).arg(n);
    case Kind::Integer: return n + (server ? QStringLiteral(" bigint") : QStringLiteral(" INTEGER"));
    case Kind::Bytes: return n + (server ? QStringLiteral(" bytea") : QStringLiteral(" BLOB"));
    }
    return n;
}

// "The first row" is the one with the lowest rowid on both engines: SQLite's own rowid,
// named, and a server's identity column.
QString rowidDefinition(Db::Engine engine) {
    return engine == Db::Engine::Postgres ? QStringLiteral("rowid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                                          : QStringLiteral("rowid INTEGER PRIMARY KEY");
}

// Indexes added after archives were first made: a new archive gets them with the rest, and
// EnsureIndexes adds them to an older one. Each is its name and what it indexes.
const std::vector<std::pair<const char*, const char*>>& addedIndexes() {
    static const std::vector<std::pair<const char*, const char*>> i = {
        // the document search's date intervals
        {"TabMain_DateInsert", "TabMain (DateInsert)"},
        {"TabMain_MaterialDate", "TabMain (MaterialDate)"},
        // whether any media row still names a file, asked for every file of a deletion
        {"TabSerialNo_FileWithExt", "TabSerialNo (FileWithExt)"},
        // the media search: owner and type as keys, and every column a keyword is matched in,
        // so no search reads the rows' stored bytes to find its hits
        {"TabSerialNo_UserInsert", "TabSerialNo (UserInsert, MediaiD, FileWithExt, Title, tDesc, Note)"},
        // the two logs in report order, rowid last, so a page far down is reached on the index
        // alone (a server's index holds no rowid of its own), and each log's undated rows, few,
        // counted and read without the rest
        {"TabLog_Order", "TabLog (LogInDate, LogInTime, rowid)"},
        {"TabLog_Undated", "TabLog (rowid) WHERE LogInDate IS NULL OR LogInTime IS NULL"},
        {"TabErrLog_Order", "TabErrLog (\"date\", \"time\", rowid)"},
        {"TabErrLog_Undated", "TabErrLog (rowid) WHERE \"date\" IS NULL OR \"time\" IS NULL"},
    };
    return i;
}

QStringList addedIndexStatements(const QString& create) {
    QStringList out;
    for (const auto& [name, on] : addedIndexes())
        out << QStringLiteral("%1 %2 ON %3").arg(create, QLatin1String(name), QLatin1String(on));
    return out;
}

QString createTable(const Table& t, Db::Engine engine) {
    const bool server = engine == Db::Engine::Postgres;
    QStringList cols{rowidDefinition(engine)};
    for (const Column& c : t.columns)
        cols << columnDefinition(c, engine);
    const QString table = server ? QString::fromLatin1(t.name).toLower() : QString::fromLatin1(t.name);
    return QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table, cols.join(QStringLiteral(", ")));
}

}  // namespace

QStringList Statements(Db::Engine engine) {
    const bool server = engine == Db::Engine::Postgres;
    QStringList s;
    if (server)
        s << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext");
    for (const Table& t : tables())
        s << createTable(t, engine);
    s << QStringLiteral("CREATE UNIQUE INDEX TabTV_tvid ON TabTV (tvid)")
      << QStringLiteral("CREATE UNIQUE INDEX TabMain_SerialNo ON TabMain (SerialNo)")
      << QStringLiteral("CREATE UNIQUE INDEX TabLogin_login ON TabLogin (login)")
      << QStringLiteral("CREATE UNIQUE INDEX TabLogin_SysId ON TabLogin (SysId)")
      << QStringLiteral("CREATE UNIQUE INDEX TabSource_SourceId ON TabSource (SourceId)")
      // The lookups the record operations make: a document's media, a document's tree row,
      // a category's documents and the type list (the logs' order is among the added ones).
      << QStringLiteral("CREATE INDEX TabSerialNo_SerialNo ON TabSerialNo (SerialNo, FileWithExt)")
      << QStringLiteral("CREATE INDEX TabTV_tExt ON TabTV (tExt)")
      << QStringLiteral("CREATE INDEX TabMain_CatId ON TabMain (CatId, TvIdx)")
      << QStringLiteral("CREATE INDEX TabSource_Source ON TabSource (Source)")
      << addedIndexStatements(QStringLiteral("CREATE INDEX"))
      << addedTableIndexes()
      << QStringLiteral(
             "CREATE VIEW QDocSummary AS SELECT SerialNo, tIndex, FileWithExt, "
             "CASE MediaiD WHEN '01' THEN 'IMAGE' WHEN '02' THEN 'VIDEO' WHEN '03' THEN 'AUDIO' "
             "WHEN '04' THEN 'TEXT' WHEN '05' THEN 'HTML' WHEN '06' THEN 'OTHERS' ELSE '' END AS MediaType, "
             "Title, tDesc, Note FROM TabSerialNo");
    return s;
}

std::vector<Db::TableColumns> Tables() {
    std::vector<Db::TableColumns> out;
    for (const Table& t : tables()) {
        Db::TableColumns tc{QLatin1String(t.name), {}};
        for (const Column& c : t.columns)
            tc.columns << QLatin1String(c.name);
        out.push_back(tc);
    }
    return out;
}

bool Create(const QString& file) { return !Db::CreateFile(file, Statements(Db::Engine::SQLite)); }

bool Setup(Db::Session& s) {
    const QStringList statements = Statements(s.engine());
    return s.ok() && s.transaction([&] {
        for (const QString& statement : statements)
            if (!s.exec(statement)) return false;
        return true;
    });
}

bool EnsureTables(Db::Session& s) {
    // Each table is looked for inside the transaction, behind the write lock: two workstations
    // starting together on an older archive make it once. A table already there is not touched,
    // so a workstation whose role may not create tables starts as before.
    return s.ok() && s.transaction([&] {
        for (const AddedTable& a : addedTables()) {
            const auto has = s.hasTable(QLatin1String(a.name));
            if (!has) return false;
            if (*has) continue;
            if (!s.exec(createTable(tableNamed(a.name), s.engine()))) return false;
            for (const QString& index : addedTableIndexes(a))
                if (!s.exec(index)) return false;
        }
        return true;
    });
}

bool EnsureIndexes(Db::Session& s) {
    const QStringList statements = addedIndexStatements(QStringLiteral("CREATE INDEX IF NOT EXISTS"));
    return s.ok() && s.transaction([&] {
        for (const QString& statement : statements)
            if (!s.exec(statement)) return false;
        return true;
    });
}

}  // namespace Schema
