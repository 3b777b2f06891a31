// The duplicate-serial check of the entry window (ModCUT::ChkDataCUT) over an archive of
// 1,000,000 documents made in a temporary folder beside the program: a serial that is taken
// (typed in lower case), one that is free, and the any-document check. Each must answer in
// under 1 ms (median; the check opens its own connection, as it does in the program).
//
//   bench_SerialCheck [--benchmark_filter=...]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>

#include "BenchStart.h"
#include "core/ModHeader.h"
#include "core/ModSetup.h"
#include "core/Schema.h"
#include "entry/FrmNew.h"
#include "platform/db/Db.h"
#include "records/ModCUT.h"

namespace {

constexpr int Documents = 1000000;

bool prepare(const QTemporaryDir& dir) {
    ModHeader::reset();
    ModHeader::ServerDBPath = QDir(dir.path()).absolutePath() + "/";
    ModHeader::DBInit = QStringLiteral("quorvane.db");
    ModSetup::HandSettings();
    if (!Schema::Create(ModHeader::ServerDBPath + ModHeader::DBInit)) return false;
    Db::Session s;
    // Serials as the entry window stores them: upper-cased, "QV/0000001" .. "QV/1000000".
    return s.ok() && s.transaction([&] {
        return s.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO TabMain (SerialNo) SELECT printf('QV/%07d', i) FROM n",
                      {Documents}).has_value();
    });
}

void check(benchmark::State& state, const QString& typed, bool anyDoc, bool expected) {
    ModHeader::ChkAnyDoc = anyDoc;
    Form<FrmNew>().TxtNoSiri->setText(typed);
    for (auto _ : state)
        if (ModCUT::ChkDataCUT() != expected) state.SkipWithError("wrong answer");
    ModHeader::ChkAnyDoc = false;
}

void BM_SerialTaken(benchmark::State& state) { check(state, QStringLiteral("qv/0765432"), false, true); }
void BM_SerialFree(benchmark::State& state) { check(state, QStringLiteral("QV/1765432"), false, false); }
void BM_AnyDocument(benchmark::State& state) { check(state, QString(), true, true); }
BENCHMARK(BM_SerialTaken)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_SerialFree)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_AnyDocument)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (BenchStart::ListOnly(argc, argv)) return 0;
    QTemporaryDir dir(QDir::currentPath() + "/serialcheck-XXXXXX");
    if (!dir.isValid() || !prepare(dir)) {
        std::fprintf(stderr, "cannot prepare the archive in %s\n", qPrintable(dir.path()));
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Forms::unloadAll();
    return 0;
}
