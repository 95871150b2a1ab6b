// A C run-time file, closed when the holder ends. Text mode unless the mode
// says otherwise, so "\n" is written as CR LF.
#pragma once
#include <cstdio>

class StdioFile {
public:
    StdioFile(const char* path, const char* mode) : m_file(fopen(path, mode)) {}
    // Takes a file opened elsewhere (null: none).
    explicit StdioFile(FILE* file) : m_file(file) {}
    ~StdioFile() { Close(); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    FILE* get() const { return m_file; }

    // Flushes and closes now; false when a write, the flush or the close
    // failed (the disk full), or no file was open. The flush is its own
    // step: Wine's fclose reports no error of the flush it makes.
    bool Close()
    {
        if (!m_file) return false;
        const bool flushed = fflush(m_file) == 0 && !ferror(m_file);
        const bool closed = fclose(m_file) == 0;
        m_file = nullptr;
        return flushed && closed;
    }

private:
    FILE* m_file;
};
