#include "core/ArchiveCare.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>
#include <QDate>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/FrmRepair.h"
#include "core/ModErrLog.h"
#include "core/ModHeader.h"
#include "core/Schema.h"
#include "platform/db/Db.h"
#include "platform/system/Clock.h"
#include "platform/system/Process.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/Forms.h"

namespace ArchiveCare {

namespace {

using Steady = std::chrono::steady_clock;

// ---- The day stamp

QString stampText(const QString& file) {
    return Clock::Today().toString(Qt::ISODate) + QLatin1Char('\n') + QFileInfo(file).absoluteFilePath() +
           QLatin1Char('\n');
}

// Noted only once the whole file is known sound: a check that read it to its end, or a repair
// whose rebuilt copy passed its integrity check.
void noteChecked(const QString& file) {
    QSaveFile stamp(StampPath());
    if (stamp.open(QIODevice::WriteOnly)) {
        stamp.write(stampText(file).toUtf8());
        stamp.commit();
    }
}

// ---- Telling the user

// A program started from a desktop launcher has no terminal: what the care tells goes to the
// error stream and, whenever there is a screen to show it on, into a window.
bool hasScreen() {
    const QString p = QGuiApplication::platformName();
    return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
}

std::function<void(const QString&)> observer;
void observe(const QString& what) {
    if (observer) observer(what);
}

// Runs fn on the window's thread: at once when called there, else queued to it.
void onWindowThread(std::function<void()> fn) {
    if (!QCoreApplication::instance()) return;
    if (Process::OnWindowThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// ---- The repair and its account

QString databaseFile() { return ModHeader::ServerDBPath + ModHeader::DBInit; }
QString tempFile() { return ModHeader::ServerDBPath + QStringLiteral("t") + ModHeader::DBInit; }

// Test-only (QV_TEST_REPAIR_PAUSE_MS): each step of a repair in the user's sight is drawn out by
// this pause, so that a test of the real program can act while the repair holds the file.
int testPauseMs() { return qEnvironmentVariableIntValue("QV_TEST_REPAIR_PAUSE_MS"); }

// The documents a repair lost the record of: their tree rows survived it, their TabMain rows did
// not. Filing and deleting write both rows in one transaction, so only damage parts them.
QStringList lostDocuments(Db::Session& s) {
    QStringList serials;
    const auto rows = s.query(QStringLiteral("SELECT tExt FROM TabTV WHERE Rec = ? AND NOT EXISTS "
                                             "(SELECT 1 FROM TabMain WHERE TabMain.SerialNo = TabTV.tExt) ORDER BY tvid"),
                              {true});
    for (const Db::Row& r : rows.value()) serials << r.text("tExt");
    return serials;
}

// At most this many lost documents are named in the message; the error log names them all.
constexpr int NamedInMessage = 20;

// The account of a repair: that it ran, where the old file is, what was lost, and which
// documents lost their record (at most `named` of them, the rest counted).
QString repairText(const Db::RepairReport& report, const QStringList& lostDocs, int named) {
    QStringList lost;
    for (const Db::RepairReport::Table& t : report.tables) {
        if (t.before < 0)
            lost << QStringLiteral("an unknown number of rows of %1 (%2 recovered)").arg(t.table).arg(t.kept);
        else if (t.before > t.kept)
            lost << QStringLiteral("%1 of %2 rows of %3").arg(t.before - t.kept).arg(t.before).arg(t.table);
    }
    QString text = QStringLiteral("The database %1 was damaged and has been repaired. The damaged file is kept as %2. %3")
        .arg(Db::CurrentTarget().describe(), report.backup,
             lost.isEmpty() ? QStringLiteral("Every row was recovered.")
                            : QStringLiteral("Could not be recovered: %1.").arg(lost.join(QStringLiteral(", "))));
    if (!lostDocs.isEmpty()) {
        QString docs = QStringList(lostDocs.mid(0, named)).join(QStringLiteral(", "));
        if (lostDocs.size() > named)
            docs += QStringLiteral(" and %1 more (the error log names them all)").arg(lostDocs.size() - named);
        text += QStringLiteral(" The record of these documents was lost; their media are kept: %1.").arg(docs);
    }
    return text;
}

// Only a repair that lost document rows can have parted a document from its record.
bool documentRowsLost(const Db::RepairReport& report) {
    return std::any_of(report.tables.begin(), report.tables.end(), [](const Db::RepairReport::Table& t) {
        return t.table == QLatin1String("TabMain") && (t.before < 0 || t.before > t.kept);
    });
}

// The repair with its account; `progress` hears its steps.
std::optional<Db::Error> repair(qint64 ErrNo, QString* told, bool* elsewhere, bool* repaired,
                                const std::function<bool(int, int, const QString&)>& progress) {
    if (repaired) *repaired = false;
    if (Db::CurrentTarget().engine != Db::Engine::SQLite)
        return Db::Error{Db::ServerErrorNumber(QStringLiteral("XX000")),
                         QStringLiteral("The database %1 is on a server: the server's own tools check and repair it.")
                             .arg(Db::CurrentTarget().describe())};
    const QString file = databaseFile();
    Db::RepairReport report;
    QStringList lostDocs;
    // The account goes into the rebuilt copy before it is written back: a repair killed after
    // the write-back still leaves the file saying what it did.
    auto account = [&](Db::Session& copy, const Db::RepairReport& done) -> std::optional<Db::Error> {
        lostDocs = documentRowsLost(done) ? lostDocuments(copy) : QStringList();
        return ModErrLog::SaveErrLogInto(copy, QStringLiteral("RepairDatabase"), ErrNo,
                                         repairText(done, lostDocs, int(lostDocs.size())));
    };
    std::optional<Db::Error> failure;
    {
        // This process's own statements meanwhile fail at once and say why.
        const Db::OwnRepair own(file);
        failure = Db::RepairFile(file, tempFile(), Schema::Create, Schema::Tables(), &report, account, progress);
    }
    if (failure) return failure;
    if (elsewhere) *elsewhere = report.repairedElsewhere;
    if (!report.repaired) return std::nullopt;
    if (repaired) *repaired = true;
    if (told) *told = repairText(report, lostDocs, NamedInMessage);
    return std::nullopt;
}

// ---- The care's worker

// A failure met while the care repairs in sight, written once the file is sound again.
struct Met {
    QString SubName;
    qint64 ErrNo = 0;
    QString ErrDesc;
};

struct Care {
    std::mutex m;
    std::thread worker;
    QString file;
    bool inSight = false;          // under m
    bool running = false;          // under m: the worker has work or is about to end
    bool repairWanted = false;     // under m
    qint64 damage = 0;             // under m: the damage that sets the wanted repair off
    Steady::time_point damageMetAt;  // under m
    std::vector<Met> met;          // under m
    std::atomic<bool> stopCheck{false};
    std::atomic<bool> ending{false};
    std::atomic<bool> repairing{false};
};

// Never destroyed: a worker still running when the process ends must not meet a dead mutex.
Care& care() {
    static Care* c = new Care;
    return *c;
}

// ---- The window's side (window's thread only)

void showWindow(Steady::time_point metAt) {
    FrmRepair& f = Form<FrmRepair>();
    f.Begin(Db::CurrentTarget().describe());
    if (care().ending) f.Ending();
    f.FirstPaint = [metAt] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - metAt).count();
        observe(QStringLiteral("painted %1").arg(ms));
    };
    // Beside the window the user works in, not over it: the login or the catalogue stays in
    // view while the repair runs.
    const QWidget* over = QApplication::activeWindow();
    if (!over || over == &f)
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w != &f && w->isVisible() && w->windowType() != Qt::Popup && (!over || over == &f)) over = w;
    if (over && over != &f) {
        const QRect busy = over->frameGeometry();
        const QRect screen = over->screen() ? over->screen()->availableGeometry() : QRect();
        QPoint at(busy.center().x() - f.width() / 2, busy.bottom() + 12);
        if (screen.isValid() && at.y() + f.height() > screen.bottom()) at.setY(std::max(screen.top(), busy.top() - f.height() - 40));
        f.move(at);
    }
    f.show();
    f.raise();
    observe(QStringLiteral("window"));
}

void showProgress(int step, int steps, const QString& what) {
    if (IsLoaded<FrmRepair>()) Form<FrmRepair>().Progress(step, steps, what);
    observe(QStringLiteral("step %1/%2").arg(step).arg(steps));
}

void closeWindow() {
    if (IsLoaded<FrmRepair>()) {
        Form<FrmRepair>().Ended = true;
        Unload<FrmRepair>();
    }
    observe(QStringLiteral("ended"));
}

void tell(const QString& text, int style) {
    QTextStream(stderr) << "Quorvane: " << text << Qt::endl;
    observe(QStringLiteral("told ") + text);
    // While the program ends the account is in the error log and on the error stream: no box
    // keeps the ending program waiting for a click.
    if (hasScreen() && !care().ending) Dlg::MsgBox(text, style);
}

// ---- The worker's side

QString cannotRepairText(const Db::Error& e) {
    return QStringLiteral("The database %1 is damaged, but it could not be repaired now: %2. Quorvane tries again "
                          "when the damage is next met; until then some documents or media may not open.")
        .arg(Db::CurrentTarget().describe(), e.text.trimmed());
}

// Failures that could not go into the log because the file could not be repaired: written, in
// their order, once the file is known sound (a repair that ran, a check that read it whole).
std::mutex unwrittenMutex;
std::vector<Met> unwritten;

void writeUnwritten() {
    std::vector<Met> rows;
    {
        const std::lock_guard<std::mutex> lock(unwrittenMutex);
        rows.swap(unwritten);
    }
    for (const Met& r : rows) ModErrLog::SaveErrLog(r.SubName, r.ErrNo, r.ErrDesc);
}

void repairInSight(const QString& file, qint64 ErrNo, Steady::time_point metAt) {
    Care& c = care();
    c.repairing = true;
    onWindowThread([metAt] { showWindow(metAt); });
    const int pause = testPauseMs();
    auto progress = [pause](int step, int steps, const QString& what) {
        onWindowThread([step, steps, what] { showProgress(step, steps, what); });
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        return true;
    };
    QString told;
    bool elsewhere = false, repaired = false;
    const std::optional<Db::Error> failure = repair(ErrNo, &told, &elsewhere, &repaired, progress);
    c.repairing = false;
    std::vector<Met> met;
    {
        const std::lock_guard<std::mutex> lock(c.m);
        met.swap(c.met);
    }
    if (failure) {
        // Nothing goes into a file still damaged: the rows wait for it to be sound again, with
        // the repair's own failure ahead of them.
        const std::lock_guard<std::mutex> lock(unwrittenMutex);
        unwritten.push_back(Met{QStringLiteral("RepairDatabase"), failure->number, failure->text});
        unwritten.insert(unwritten.end(), met.begin(), met.end());
    } else {
        if (repaired) {
            writeUnwritten();
            // The rebuilt copy passed its integrity check: the file is sound as a whole.
            noteChecked(file);
        }
        for (const Met& r : met) ModErrLog::SaveErrLog(r.SubName, r.ErrNo, r.ErrDesc);
    }
    onWindowThread([failure, told, elsewhere, repaired] {
        closeWindow();
        if (failure)
            tell(cannotRepairText(*failure), Dlg::vbCritical);
        else if (!told.isEmpty())
            tell(told, Dlg::vbExclamation);
        else if (elsewhere || !repaired)
            tell(RepairedElsewhereText(), Dlg::vbExclamation);
    });
}

void work(const QString& file, bool check) {
    Care& c = care();
    if (check) {
        // What a repair killed here or on another workstation left goes before the check reads.
        Db::CleanDeadRepair(file, tempFile());
        bool finished = false;
        const std::optional<Db::Error> failure = Db::CheckInSteps(file, c.stopCheck, &finished);
        if (failure && Db::IsDamage(failure->number)) {
            RepairInSight(failure->number, failure->text, QStringLiteral("ArchiveCare: DailyCheck"));
        } else if (failure) {
            ModErrLog::CheckDatabase(failure->number, failure->text, QStringLiteral("ArchiveCare: DailyCheck"));
        } else if (finished) {
            writeUnwritten();
            noteChecked(file);
        }
        onWindowThread([finished] { observe(finished ? QStringLiteral("checked") : QStringLiteral("check ended")); });
    }
    for (;;) {
        qint64 damage = 0;
        Steady::time_point metAt;
        {
            const std::lock_guard<std::mutex> lock(c.m);
            // A repair not yet begun when the program ends is left to the next start.
            if (!c.repairWanted || c.ending) {
                c.repairWanted = false;
                c.met.clear();
                c.running = false;
                return;
            }
            c.repairWanted = false;
            damage = c.damage;
            metAt = c.damageMetAt;
        }
        repairInSight(file, damage, metAt);
    }
}

// Starts the worker (under c.m, none running).
void startWorker(Care& c, bool check) {
    if (c.worker.joinable()) c.worker.join();   // ended already: it only had to be joined
    c.running = true;
    c.stopCheck = false;
    c.worker = std::thread([file = c.file, check] { work(file, check); });
}

}  // namespace

void CleanDeadRepair() {
    if (Db::CurrentTarget().engine == Db::Engine::SQLite) Db::CleanDeadRepair(databaseFile(), tempFile());
}

QString StampPath() { return ModHeader::AppPath + QStringLiteral("/QV.checked"); }

bool CheckDue(const QString& file) {
    QFile stamp(StampPath());
    if (!stamp.open(QIODevice::ReadOnly)) return true;
    return QString::fromUtf8(stamp.read(4096)) != stampText(file);
}

void Start(const QString& file) {
    Care& c = care();
    const std::lock_guard<std::mutex> lock(c.m);
    c.file = file;
    c.inSight = true;
    c.ending = false;
    if (c.running || !CheckDue(file)) return;
    startWorker(c, true);
}

bool InSight() {
    Care& c = care();
    const std::lock_guard<std::mutex> lock(c.m);
    return c.inSight && !c.ending;
}

bool Repairing() { return care().repairing; }

void RepairInSight(qint64 ErrNo, const QString& ErrDesc, const QString& SubName) {
    Care& c = care();
    const std::lock_guard<std::mutex> lock(c.m);
    c.met.push_back(Met{SubName, ErrNo, ErrDesc});
    // A repair under way takes this damage with it; its rows are written once it has ended.
    if (c.repairing || c.repairWanted) return;
    c.repairWanted = true;
    c.damage = ErrNo;
    c.damageMetAt = Steady::now();
    // A check under way ends at its next look: the repair checks the rebuilt file whole.
    c.stopCheck = true;
    if (!c.running) startWorker(c, false);
}

void Finish() {
    Care& c = care();
    {
        const std::lock_guard<std::mutex> lock(c.m);
        c.ending = true;
        c.stopCheck = true;
    }
    if (c.repairing && Process::OnWindowThread()) {
        const QString text = QStringLiteral("Quorvane will end once the repair is done.");
        QTextStream(stderr) << "Quorvane: " << text << Qt::endl;
        if (IsLoaded<FrmRepair>()) Form<FrmRepair>().Ending();
        observe(QStringLiteral("ending"));
        // The window stays up and answers until the worker has ended: the program folder's lock
        // is never held by a process with nothing on the screen.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            const std::lock_guard<std::mutex> lock(c.m);
            if (!c.running) loop.quit();
        });
        poll.start(50);
        loop.exec();
    }
    if (c.worker.joinable()) c.worker.join();
    // Whatever the worker queued for the window's thread meanwhile.
    if (QCoreApplication::instance() && Process::OnWindowThread()) QCoreApplication::sendPostedEvents();
    if (IsLoaded<FrmRepair>()) {
        Form<FrmRepair>().Ended = true;
        Unload<FrmRepair>();
    }
    const std::lock_guard<std::mutex> lock(c.m);
    c.inSight = false;
    c.running = false;
    c.repairWanted = false;
    c.met.clear();
}

std::optional<Db::Error> Repair(qint64 ErrNo, QString* told, bool* elsewhere) {
    bool repaired = false;
    auto failure = repair(ErrNo, told, elsewhere, &repaired, {});
    if (!failure && repaired) writeUnwritten();
    return failure;
}

QString RepairedElsewhereText() {
    return QStringLiteral("The database %1 was damaged and has been repaired by another workstation. Please try again.")
        .arg(Db::CurrentTarget().describe());
}

void Observe(std::function<void(const QString&)> o) { observer = std::move(o); }

}  // namespace ArchiveCare
