#pragma once
// "--benchmark_list_tests": the test command starts every benchmark this way to see that it
// still starts (loads, links, makes its application object and reads its options); the
// benchmark then lists the cases registered so far and ends before it prepares anything.
//   if (BenchStart::ListOnly(argc, argv)) return 0;   // right after the application object
// It also names the picture helper of the build for the benchmark's pictures.
//
// A benchmark's own options, in any order among Google Benchmark's flags:
//   BenchStart::Options options(argc, argv, {"--documents=", "--once"});
//   if (!options.ok()) return 2;
//   if (const auto text = options.value("--archive=")) ...   // the text after "="
//   if (!options.number("--documents=", documents, 1000, 100000000)) return 2;
//   if (options.has("--once")) ...
//   if (!BenchStart::Initialize(argc, argv)) return 2;       // instead of benchmark::Initialize
#include <benchmark/benchmark.h>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace BenchStart {

inline bool ListOnly(int& argc, char** argv) {
    // Pictures are decoded by the helper built beside the benchmarks, unless one is named.
    if (!qEnvironmentVariableIsSet("QV_PICTURE_HELPER")) qputenv("QV_PICTURE_HELPER", QV_PICTURE_HELPER_BUILT);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_list_tests", 22) != 0) continue;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return true;
    }
    return false;
}

// Takes the options named out of the command line wherever they stand: a name ending in "="
// takes the text after it, any other is a switch. What remains is Google Benchmark's
// ("--benchmark_…", "--v="), for Initialize or a child process; any other argument is refused,
// each named on stderr, and ok() is false. An option given twice keeps its last value.
class Options {
public:
    Options(int& argc, char** argv, std::initializer_list<const char*> names) {
        int kept = 1;
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg(argv[i]);
            const char* own = nullptr;
            for (const char* name : names) {
                const std::string_view n(name);
                if (n.ends_with('=') ? arg.starts_with(n) : arg == n) own = name;
            }
            if (own) {
                given[own] = std::string(arg.substr(std::strlen(own)));
                continue;
            }
            if (!arg.starts_with("--benchmark_") && !arg.starts_with("--v=")) {
                std::fprintf(stderr, "unknown option: %s\n", argv[i]);
                good = false;
            }
            argv[kept++] = argv[i];
        }
        argc = kept;
        argv[argc] = nullptr;
    }
    bool ok() const { return good; }
    bool has(const char* name) const { return given.count(name) != 0; }
    std::optional<std::string> value(const char* name) const {
        const auto it = given.find(name);
        return it == given.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // The value of name as a whole number from min to max into out (left alone when the option
    // was not given); false, after saying so on stderr, when the value is not such a number.
    bool number(const char* name, int& out, long min, long max) const {
        const auto text = value(name);
        if (!text) return true;
        char* end = nullptr;
        const long n = std::strtol(text->c_str(), &end, 10);
        if (text->empty() || *end || n < min || n > max) {
            std::fprintf(stderr, "%s takes a whole number from %ld to %ld\n", name, min, max);
            return false;
        }
        out = int(n);
        return true;
    }

private:
    std::map<std::string, std::string> given;
    bool good = true;
};

// benchmark::Initialize, refusing a flag it does not know (a misspelt "--benchmark_…"): false
// after naming it on stderr.
inline bool Initialize(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

}  // namespace BenchStart
