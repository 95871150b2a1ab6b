#include "base/resource_text.h"

#include "base/bounded_text.h"

// The entry's own length is read from the string table, so no text is cut,
// whatever its length.
bool LoadResourceString(UINT id, std::string& out)
{
    out.clear();
    const wchar_t* wide = nullptr;
    // With a zero capacity LoadStringW hands out a pointer into the resource
    // and the entry's length instead of copying.
    const int wideLength = LoadStringW(GetModuleHandleA(nullptr), id, reinterpret_cast<LPWSTR>(&wide), 0);
    if (wideLength <= 0 || !wide) return false;
    const int length = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    out.resize(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, 0, wide, wideLength, &out[0], length, nullptr, nullptr);
    return true;
}

std::string LoadResourceString(UINT id)
{
    std::string text;
    LoadResourceString(id, text);
    return text;
}

void LoadResourceText(unsigned id, char* out, size_t capacity)
{
    if (capacity == 0) return;
    CopyText(out, capacity, LoadResourceString(id).c_str());
}
