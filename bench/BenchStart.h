#pragma once
// "--benchmark_list_tests": the test command starts every benchmark this way to see that it
// still starts (loads, links, makes its application object and reads its options); the
// benchmark then lists the cases registered so far and ends before it prepares anything.
//   if (BenchStart::ListOnly(argc, argv)) return 0;   // right after the application object
// It also names the picture helper of the build for the benchmark's pictures.
#include <benchmark/benchmark.h>
#include <QtGlobal>
#include <cstring>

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

}  // namespace BenchStart
