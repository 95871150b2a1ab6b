// A C run-time file, closed when the holder ends. Text mode unless the mode
// says otherwise, so "\n" is written as CR LF.
#pragma once
#include <cstdio>

class StdioFile {
public:
    StdioFile(const char* path, const char* mode) : m_file(fopen(path, mode)) {}
    ~StdioFile() { if (m_file) fclose(m_file); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    FILE* get() const { return m_file; }

private:
    FILE* m_file;
};
