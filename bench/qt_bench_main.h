// The main of a benchmark of the Qt front end: Qt's offscreen platform with the window's
// fonts, then either the Google benchmarks or, given `--FLAG=N CASE`, exactly N runs of
// CASE by `counted` and no timing, for instruction counts that repeat under callgrind.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "ui/toolkit.h"

namespace kemro::bench {

inline int QtBenchMain(int argc, char** argv, const char* flag,
                       const std::function<void(int times, const char* name)>& counted) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareToolkit();
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    const std::string prefix = std::string("--") + flag + "=";
    if (argc == 3 && std::strncmp(argv[1], prefix.c_str(), prefix.size()) == 0) {
        counted(std::atoi(argv[1] + prefix.size()), argv[2]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kemro::bench
