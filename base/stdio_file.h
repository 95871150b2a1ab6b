// A C run-time file, closed when the holder ends. Text mode unless the mode
// says otherwise, so "\n" is written as CR LF.
#pragma once
#include <cstdio>

#include "base/unique_handle.h"

struct CrtFileTraits {
    using Handle = FILE*;
    static Handle Invalid() { return nullptr; }
    static void Free(FILE* file) { fclose(file); }
};

class StdioFile {
public:
    StdioFile(const char* path, const char* mode) : m_file(fopen(path, mode)) {}
    // Takes a file opened elsewhere (null: none).
    explicit StdioFile(FILE* file) : m_file(file) {}
    FILE* get() const { return m_file.get(); }

    // Flushes and closes now; false when a write, the flush or the close
    // failed (the disk full), or no file was open. The flush is its own
    // step: Wine's fclose reports no error of the flush it makes.
    bool Close()
    {
        FILE* file = m_file.release();
        if (!file) return false;
        const bool flushed = fflush(file) == 0 && !ferror(file);
        const bool closed = fclose(file) == 0;
        return flushed && closed;
    }

private:
    UniqueHandle<CrtFileTraits> m_file;
};
