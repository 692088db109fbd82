#pragma once

// A console reporter that keeps every items-per-second figure of each
// benchmark, so that a run can end with the ratio of two benchmarks'
// medians (ours beside the tool a user would otherwise run).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace Orvane {
namespace Bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && run.run_type == Run::RT_Iteration && !run.error_occurred) {
                mRates[run.run_name.function_name + "/" + run.run_name.args].push_back(items->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median rate of "function/args" ("BM_Name/" without arguments);
    // 0 when it did not run.
    double median(const std::string& name) {
        std::vector<double>& rates = mRates[name];
        if (rates.empty()) {
            return 0.0;
        }
        std::sort(rates.begin(), rates.end());
        return rates[rates.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> mRates;
};

} // namespace Bench
} // namespace Orvane
