// How often this test program's code asks the file system about a path in
// one folder: each open, create, move, delete, copy, attribute lookup and
// search that names a path inside it, counted as the calls go through the
// program's imports to the real functions, which do the work as ever.
// What a job costs the platform in a full folder is the number of such
// calls, whatever each of them costs: so a test can tell a bounded number
// of opens from a scan without timing anything.
#pragma once
#include <cstddef>
#include <string>

namespace testenv {

class FileCallCounter {
public:
    // Counts from now on the calls that name a path inside `folder` (the
    // folder's own path is not inside it); one counter at a time.
    explicit FileCallCounter(const std::string& folder);
    ~FileCallCounter();
    FileCallCounter(const FileCallCounter&) = delete;
    FileCallCounter& operator=(const FileCallCounter&) = delete;

    // Every counted call, searches among them.
    size_t Calls() const;
    // The searches (FindFirstFile*): each one listing of the names that
    // match its pattern.
    size_t Searches() const;
    // Whether every function counted could be reached in the imports.
    bool Hooked() const { return m_hooked; }

private:
    bool m_hooked = false;
};

}  // namespace testenv
