// Figures over a run's samples: medians, means and percentiles, pure
// functions.
#pragma once
#include <vector>

namespace bench {

// The middle sample, or the mean of the two middle ones; 0 for none.
double Median(std::vector<double> values);
// The mean; 0 for none.
double Mean(const std::vector<double>& values);
// The sample nearest to rank p (0 to 1) of the sorted samples; 0 for none.
double Percentile(std::vector<double> values, double p);

}  // namespace bench
