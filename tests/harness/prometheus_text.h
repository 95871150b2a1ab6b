// A reader of the Prometheus text exposition format (version 0.0.4), as
// strict as a scraper and windows_exporter's textfile collector: every
// line ends in LF alone; "# HELP" and "# TYPE" at most once per metric,
// the TYPE before the metric's first sample; a metric's samples together;
// names, label names and quoted label values with the format's escapes;
// values as numbers; no series twice; no timestamps, which the collector
// refuses. Written for the tests from the format's description, apart from
// the program's writer, so that the two can disagree.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

struct PromSample {
    std::string name;
    std::map<std::string, std::string> labels;
    double value = 0;
};

struct PromFamily {
    std::string name;
    std::string help;
    std::string type;   // "untyped" when no TYPE line gave one
    std::vector<PromSample> samples;
};

struct PromText {
    std::vector<PromFamily> families;
    std::string error;   // the first thing wrong, with its line; empty when none
    bool ok() const { return error.empty(); }

    const PromFamily* Family(const std::string& name) const;
    // The value of the one sample of `name` whose labels include `labels`;
    // none when there is no such sample, or more than one.
    std::optional<double> Value(const std::string& name, const std::map<std::string, std::string>& labels = {}) const;
};

PromText ParsePromText(const std::string& text);

}  // namespace testenv
