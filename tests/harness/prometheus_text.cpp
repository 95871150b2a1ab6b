/*
 * Checks a text in the Prometheus exposition format line by line and gathers its samples into
 * families that a test can query. ParsePromText first tests the whole text for UTF-8 and a closing
 * LF, then gives lines that begin with # to Parser::Comment and other non-blank lines to
 * Parser::Sample. Both file what they read under the family that FamilyOf finds or makes. Parsing
 * stops at the first line refused, and the result then holds the error beside the families read up
 * to there.
 */
#include "tests/harness/prometheus_text.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace testenv {

namespace {

bool NameStart(char c, bool colon)
{
    // The cast matters: isalpha is undefined for a negative char, which bytes above 0x7F are where
    // char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (colon && c == ':');
}

bool NameChar(char c, bool colon)
{
    return NameStart(c, colon) || std::isdigit(static_cast<unsigned char>(c));
}

// A name at `at`, metric names with colons, label names without; empty
// when none begins there.
std::string ReadName(const std::string& line, size_t& at, bool colon)
{
    const size_t from = at;
    // When no name begins here, `at` stays put; otherwise it ends on the first character that is
    // not part of the name, which the caller has to check. From "a-b" this reads "a" and stops at
    // the dash.
    if (at >= line.size() || !NameStart(line[at], colon)) return {};
    while (at < line.size() && NameChar(line[at], colon)) ++at;
    return line.substr(from, at - from);
}

void SkipBlanks(const std::string& line, size_t& at)
{
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

bool ReadNumber(const std::string& text, double* value)
{
    if (text == "NaN" || text == "+Inf" || text == "-Inf") return true;
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old value would fail a good
    // number. "1e999" is refused through errno, "12x" because `end` stops before the x.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && errno == 0;
}

bool ValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4
        // is 14, so 3; 0xF0 >> 3 is 30, so 4. A continuation byte in lead position gives 0 and is
        // refused. Those that follow must have 10 as their top bits.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// The state of one pass over one text; the sets only grow, so use a new Parser for each text.
struct Parser {
    PromText out;
    std::map<std::string, size_t> familyAt;   // by name, into out.families
    // Names that had their TYPE, names that had their HELP, and families whose run of samples is
    // over.
    std::set<std::string> typed, helped, closed;
    std::string current;                       // the family whose samples come now
    std::set<std::string> series;
    int lineNumber = 0;

    // Keeps the first error and returns false, so that a caller can report and leave in one
    // statement.
    bool Fail(const std::string& why)
    {
        if (out.error.empty()) out.error = "line " + std::to_string(lineNumber) + ": " + why;
        return false;
    }

    // The map keeps an index because push_back may move the families. For the same reason the
    // returned reference holds only until another family is added.
    PromFamily& FamilyOf(const std::string& name)
    {
        auto found = familyAt.find(name);
        if (found != familyAt.end()) return out.families[found->second];
        familyAt[name] = out.families.size();
        out.families.push_back({name, "", "untyped", {}});
        return out.families.back();
    }

    bool Comment(const std::string& line)
    {
        size_t at = 1;
        SkipBlanks(line, at);
        // The keyword must have a blank behind it, so "# HELPER x" passes as an ordinary comment.
        const bool help = line.compare(at, 5, "HELP ") == 0 || line.compare(at, 5, "HELP\t") == 0;
        const bool type = line.compare(at, 5, "TYPE ") == 0 || line.compare(at, 5, "TYPE\t") == 0;
        if (!help && !type) return true;   // any other comment
        at += 4;
        SkipBlanks(line, at);
        const std::string name = ReadName(line, at, true);
        if (name.empty()) return Fail("a " + std::string(help ? "HELP" : "TYPE") + " without a metric name");
        if (at < line.size() && line[at] != ' ' && line[at] != '\t') return Fail("a bad metric name");
        SkipBlanks(line, at);
        const std::string rest = line.substr(at);
        if (help) {
            if (!helped.insert(name).second) return Fail("a second HELP for " + name);
            std::string text;
            // Undoes the escapes: the four characters a\nb become a, LF, b, and a doubled
            // backslash becomes one.
            for (size_t i = 0; i < rest.size(); ++i) {
                if (rest[i] != '\\') {
                    text += rest[i];
                    continue;
                }
                if (++i >= rest.size() || (rest[i] != '\\' && rest[i] != 'n'))
                    return Fail("a HELP escape other than \\\\ or \\n");
                text += rest[i] == 'n' ? '\n' : '\\';
            }
            FamilyOf(name).help = text;
            return true;
        }
        static const std::set<std::string> kTypes = {"counter", "gauge", "histogram", "summary", "untyped"};
        if (!kTypes.count(rest)) return Fail("an unknown type \"" + rest + "\"");
        if (!typed.insert(name).second) return Fail("a second TYPE for " + name);
        PromFamily& family = FamilyOf(name);
        // Sample uses the type to join suffixed names to their family and to check counters, so a
        // type that came later would miss samples already filed. A HELP has no such rule.
        if (!family.samples.empty()) return Fail("the TYPE of " + name + " after its samples");
        family.type = rest;
        return true;
    }

    bool Sample(const std::string& line)
    {
        size_t at = 0;
        PromSample sample;
        sample.name = ReadName(line, at, true);
        if (sample.name.empty()) return Fail("a sample without a metric name");
        if (at < line.size() && line[at] == '{') {
            ++at;
            for (;;) {
                SkipBlanks(line, at);
                // Tested at the top of each round, so both empty braces and a comma before the
                // closing brace are accepted.
                if (at < line.size() && line[at] == '}') break;
                const std::string label = ReadName(line, at, false);
                if (label.empty()) return Fail("a bad label name");
                if (label.rfind("__", 0) == 0) return Fail("a reserved label name " + label);
                SkipBlanks(line, at);
                if (at >= line.size() || line[at] != '=') return Fail("a label without =");
                ++at;
                SkipBlanks(line, at);
                if (at >= line.size() || line[at] != '"') return Fail("a label value without quotes");
                std::string value;
                // Starts behind the opening quote and stops on the closing one. Commas and braces
                // in between are plain text, and an escaped quote does not end the value.
                for (++at;; ++at) {
                    if (at >= line.size()) return Fail("a label value without its closing quote");
                    if (line[at] == '"') break;
                    if (line[at] != '\\') {
                        value += line[at];
                        continue;
                    }
                    if (++at >= line.size()) return Fail("a label value ending in a backslash");
                    if (line[at] == 'n') value += '\n';
                    else if (line[at] == '\\' || line[at] == '"') value += line[at];
                    else return Fail("a label escape other than \\\\, \\\" or \\n");
                }
                ++at;
                if (!sample.labels.emplace(label, value).second) return Fail("the label " + label + " twice");
                SkipBlanks(line, at);
                if (at < line.size() && line[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < line.size() && line[at] == '}') break;
                return Fail("labels not separated by a comma");
            }
            ++at;
        }
        if (at >= line.size() || (line[at] != ' ' && line[at] != '\t')) return Fail("no blank before the value");
        SkipBlanks(line, at);
        const size_t end = line.find_first_of(" \t", at);
        const std::string number = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!ReadNumber(number, &sample.value)) return Fail("a value that is no number: " + number);
        // Blanks after the value are allowed; anything else there counts as a timestamp.
        if (end != std::string::npos) {
            size_t after = end;
            SkipBlanks(line, after);
            if (after < line.size()) return Fail("a timestamp, which the textfile collector refuses");
        }

        // The family: the sample's own name, or its histogram or summary
        // name without the suffix.
        std::string familyName = sample.name;
        // With "lat" typed as histogram, "lat_bucket" loses its 7-character suffix and joins
        // "lat". A counter "req_count" stays a family of its own when no histogram or summary
        // "req" has been declared.
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string s = suffix;
            if (sample.name.size() > s.size() && sample.name.compare(sample.name.size() - s.size(), s.size(), s) == 0) {
                const std::string base = sample.name.substr(0, sample.name.size() - s.size());
                auto found = familyAt.find(base);
                if (found != familyAt.end() && (out.families[found->second].type == "histogram" ||
                                                out.families[found->second].type == "summary"))
                    familyName = base;
            }
        }
        // A family is closed once a sample of another one comes, so the order a, b, a fails at the
        // third sample. HELP and TYPE lines do not end a run.
        if (familyName != current) {
            if (closed.count(familyName)) return Fail("the samples of " + familyName + " are not together");
            if (!current.empty()) closed.insert(current);
            current = familyName;
        }
        PromFamily& family = FamilyOf(familyName);
        if (family.type == "counter" && sample.value < 0) return Fail("a counter below 0");
        std::string key = sample.name + "{";
        // The labels come from a sorted map, so x{a="1",b="2"} and x{b="2",a="1"} give the same
        // key and the second is refused as a duplicate.
        for (const auto& [label, value] : sample.labels) key += label + "=" + value + "\x1f";
        if (!series.insert(key).second) return Fail("the series " + sample.name + " twice");
        family.samples.push_back(sample);
        return true;
    }
};

}  // namespace

// The pointer leads into `families` and is good only while that vector lives unchanged; null when
// no family has the name.
const PromFamily* PromText::Family(const std::string& name) const
{
    for (const PromFamily& family : families)
        if (family.name == name) return &family;
    return nullptr;
}

// Matches the sample's full name, suffix included, and needs only the given labels; a sample may
// have more. None when nothing matches or when more than one does: for x{a="1"} 5 and x{a="2"} 6,
// asking for x alone gives none, with a="2" it gives 6.
std::optional<double> PromText::Value(const std::string& name, const std::map<std::string, std::string>& labels) const
{
    std::optional<double> found;
    for (const PromFamily& family : families) {
        for (const PromSample& sample : family.samples) {
            if (sample.name != name) continue;
            bool matches = true;
            for (const auto& [label, value] : labels) {
                auto has = sample.labels.find(label);
                matches = matches && has != sample.labels.end() && has->second == value;
            }
            if (!matches) continue;
            if (found) return std::nullopt;
            found = sample.value;
        }
    }
    return found;
}

// An empty text is accepted and gives no families and no error.
PromText ParsePromText(const std::string& text)
{
    Parser parser;
    if (!ValidUtf8(text)) {
        parser.out.error = "not UTF-8";
        return parser.out;
    }
    // The search for a line's LF below relies on this: with an LF as the last byte, find cannot
    // come back with npos.
    if (!text.empty() && text.back() != '\n') {
        parser.out.error = "the last line does not end in LF";
        return parser.out;
    }
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        ++parser.lineNumber;
        if (line.find('\r') != std::string::npos) {
            parser.Fail("a carriage return: lines end in LF alone");
            break;
        }
        size_t first = 0;
        SkipBlanks(line, first);
        // Blank lines are skipped after they were counted, so the line number in an error fits the
        // text as given.
        if (first == line.size()) continue;
        const bool sound = line[first] == '#' ? parser.Comment(line.substr(first)) : parser.Sample(line.substr(first));
        if (!sound) break;
    }
    return parser.out;
}

}  // namespace testenv
