// After the usual benchmark table, each of the project's figures beside the limit measured in
// the same run (the same work done bare, with the libraries alone) and their ratio, so one run
// says how far from the machine's limit we are. With --benchmark_repetitions the medians are
// compared; --benchmark_enable_random_interleaving mixes the repetitions, which evens out
// the load of a shared machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio {

struct Pair {
    std::string figure;   // what is compared, for people
    std::string project;  // benchmark name of the project's figure
    std::string limit;    // benchmark name of the limit
    double goal;          // the ratio we aim for
    bool cpuTime = false; // compare CPU time (per thread) instead of wall time
};

class Reporter : public benchmark::ConsoleReporter {
public:
    explicit Reporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            const double toSeconds = 1.0 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            // Known by its full name ("BM_Seek/iterations:5/real_time") and by the name the
            // pairs are written with: the function and its arguments ("BM_Scan/3"), without
            // what the registration adds to it.
            for (const std::string& name : {r.run_name.str(), shortName(r.run_name)}) {
                Figure& f = figures_[name];
                if (f.fromMedian && !median) continue;
                f.real = r.GetAdjustedRealTime() * toSeconds;
                f.cpu = r.GetAdjustedCPUTime() * toSeconds;
                f.fromMedian = median;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %5s %12s %12s %7s %6s\n", "figure", "time", "project", "limit",
                    "ratio", "goal");
        for (const Pair& p : pairs_) {
            const auto a = figures_.find(p.project);
            const auto b = figures_.find(p.limit);
            if (a == figures_.end() && b == figures_.end()) continue;  // filtered out
            if (a == figures_.end() || b == figures_.end()) {
                std::printf("%-44s (no figure for %s)\n", p.figure.c_str(),
                            (a == figures_.end() ? p.project : p.limit).c_str());
                continue;
            }
            const double x = p.cpuTime ? a->second.cpu : a->second.real;
            const double y = p.cpuTime ? b->second.cpu : b->second.real;
            std::printf("%-44s %5s %12s %12s %6.2fx %5.2fx%s\n", p.figure.c_str(),
                        p.cpuTime ? "cpu" : "wall", text(x).c_str(),
                        text(y).c_str(), y > 0 ? x / y : 0.0, p.goal,
                        y > 0 && x / y > p.goal ? "  (above the goal)" : "");
        }
        std::printf("(per iteration, medians when repeated; project = our code path, limit = the "
                    "same work done bare)\n");
        std::fflush(stdout);
    }

private:
    struct Figure {
        double real = 0, cpu = 0;
        bool fromMedian = false;
    };
    static std::string shortName(const benchmark::BenchmarkName& n) {
        return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
    }
    static std::string text(double seconds) {
        char buf[32];
        if (seconds >= 1e-3)
            std::snprintf(buf, sizeof buf, "%.3f ms", seconds * 1e3);
        else
            std::snprintf(buf, sizeof buf, "%.2f us", seconds * 1e6);
        return buf;
    }

    std::vector<Pair> pairs_;
    std::map<std::string, Figure> figures_;
};

// Runs the benchmarks selected on the command line and prints the ratios after them.
inline int runWithRatios(int argc, char** argv, std::vector<Pair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchratio
