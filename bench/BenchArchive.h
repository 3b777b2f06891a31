#pragma once
// The large archive the benchmarks share, made in a temporary program folder: 1,000 categories
// on three levels (C01..C40, each with twelve level-2 categories of one level-3 category each)
// and 100 documents in each, 100,000 in all, every second one the user's own. Each document
// has a title, description and reference, one of five types and its two dates:
//   SerialNo  "QV/000001" ..., in filing order
//   Title     "Memo on topic Tnn" with nn = serial number modulo 50 (2,000 documents per topic)
//   NoRuj     "REF/<serial number>", tDesc "Description of document <serial number>"
//   SourceId  "S_1" .. "S_5" in turn
//   DateInsert   spread evenly from 1 January 2020 over five years (about 1,670 a month)
//   MaterialDate thirty days before DateInsert
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace BenchArchive {

inline constexpr int LevelOne = 40;
inline constexpr int LevelTwo = 12;
inline constexpr int Categories = LevelOne + 2 * LevelOne * LevelTwo;   // 1,000
inline constexpr int DocumentsPerCategory = 100;
inline constexpr int Documents = Categories * DocumentsPerCategory;     // 100,000
inline const QString Me = QStringLiteral("ME01-01-2614");
inline const QString Other = QStringLiteral("OT02-02-2614");

// The database: an SQLite file in the program folder home, or, when QV_BENCH_PGHOST names a
// PostgreSQL server (a host, or a socket folder; user QV_BENCH_PGUSER, default "qvtest"), a new
// database of this process's own there. The shared settings are reset and point at it, with the
// schema made and no rows; a server database's name ends in `suffix`, so one process can make
// several. False on failure.
bool PrepareDatabase(const QString& home, const QString& suffix = {});

// Points the shared settings at a program folder in dir, writes the pictures and creates and
// fills the database; the user Me is logged in as an administrator. False on any failure.
// perCategory documents in each category instead of DocumentsPerCategory make a bigger archive.
bool Prepare(QTemporaryDir& dir, int perCategory = DocumentsPerCategory);

// Peak resident memory of the process so far, in MB.
double PeakRssMB();

// The median of timings (the upper one of an even count).
double Median(std::vector<double> v);

}  // namespace BenchArchive
