// Medians, means and percentiles of the bench's samples.
#include "tools/bench/stats.h"

#include <algorithm>

namespace bench {

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    // Sorts the function's own copy; the caller's samples keep their order.
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Mean(const std::vector<double>& values)
{
    if (values.empty()) return 0;
    double sum = 0;
    for (double value : values) sum += value;
    return sum / static_cast<double>(values.size());
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest rank: 5 samples at p = 0.9 give 3.6 + 0.5, cut to index 4,
    // the largest. Nothing is interpolated.
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace bench
