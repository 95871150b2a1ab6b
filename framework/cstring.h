// CString: the framework's growable text. Converts to const char*, so it can
// be handed to CopyText/FormatText and to the ANSI Win32 calls directly.
#pragma once
#include <windows.h>
#include <cstddef>
#include <string>

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text ? text : "") {}
    CString(const char* text, size_t length) : m_text(text, length) {}

    CString& operator=(const char* text)
    {
        m_text = text ? text : "";
        return *this;
    }

    operator const char*() const { return m_text.c_str(); }
    const char* GetString() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }

    // The string-table entry `id` of the resource module, however long.
    // FALSE (and empty) when there is no such entry.
    BOOL LoadString(UINT id);

    bool operator==(const char* text) const { return m_text == (text ? text : ""); }

private:
    std::string m_text;
};
