// Message maps: each class keeps one static table of entries
// {message, notification code, control id, handler} and a pointer to its base
// class's map. Lookup starts at the most derived map and walks to the root;
// the first matching entry handles the message.
//
// Entries are made with OnMessage / OnCommand / OnNotify and a member
// function, e.g. OnCommand<&CWatchDlg::OnShowLogfile>(BN_CLICKED, 1007):
// the template binds the member and checks its signature, so a map needs no
// casts and no macros.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include <cstddef>

class CCmdTarget;

struct MessageMapEntry {
    UINT message;
    UINT code;   // notification code of WM_COMMAND / WM_NOTIFY entries, else 0
    UINT id;     // control or command id of WM_COMMAND / WM_NOTIFY entries, else 0
    LRESULT (*invoke)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
    const MessageMap* base;   // null only for the root map
    const MessageMapEntry* entries;
    size_t count;
};

template <size_t N>
constexpr MessageMap MakeMessageMap(const MessageMap* base, const MessageMapEntry (&entries)[N])
{
    return {base, entries, N};
}
// A map with no entries of its own.
constexpr MessageMap MakeMessageMap(const MessageMap* base) { return {base, nullptr, 0}; }

// Anything that owns a message map: windows and the application object.
// A class with a map of its own declares
//     const MessageMap* GetMessageMap() const override { return &messageMap; }
//     static const MessageMap messageMap;
// and defines messageMap (and its entries) in its .cpp file.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    virtual const MessageMap* GetMessageMap() const { return &messageMap; }
    static const MessageMap messageMap;   // the root: no entries, no base
};

// The first entry for the message in target's maps, or null.
const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, WPARAM wParam, LPARAM lParam);

// Calls the first matching handler; true when one was found.
bool DispatchThroughMap(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

namespace message_map_detail {

template <class Method> struct ClassOf;
template <class T, class R, class... A> struct ClassOf<R (T::*)(A...)> { using type = T; };

// The handler forms, one per signature the windows use; a handler with any
// other signature does not compile.
template <class T> LRESULT Call(T& t, void (T::*m)(), WPARAM, LPARAM)
{
    (t.*m)();
    return 0;
}
template <class T> LRESULT Call(T& t, void (T::*m)(UINT), WPARAM w, LPARAM)
{
    (t.*m)(static_cast<UINT>(w));
    return 0;
}
template <class T> LRESULT Call(T& t, void (T::*m)(BOOL), WPARAM w, LPARAM)
{
    (t.*m)(static_cast<BOOL>(w));
    return 0;
}
template <class T> LRESULT Call(T& t, void (T::*m)(UINT, LPARAM), WPARAM w, LPARAM l)
{
    (t.*m)(static_cast<UINT>(w), l);
    return 0;
}
template <class T> LRESULT Call(T& t, HICON (T::*m)(), WPARAM, LPARAM)
{
    return reinterpret_cast<LRESULT>((t.*m)());
}
template <class T> LRESULT Call(T& t, void (T::*m)(NMHDR*, LRESULT*), WPARAM, LPARAM l)
{
    LRESULT result = 0;
    (t.*m)(reinterpret_cast<NMHDR*>(l), &result);
    return result;
}

template <auto Method>
LRESULT Invoke(CCmdTarget& target, WPARAM wParam, LPARAM lParam)
{
    using T = typename ClassOf<decltype(Method)>::type;
    // The entry sits in the map of T or of a class derived from it, so the
    // target is a T.
    return Call<T>(static_cast<T&>(target), Method, wParam, lParam);
}

}  // namespace message_map_detail

// A window message, whatever its parameters: WM_PAINT, WM_TIMER, ...
template <auto Method>
constexpr MessageMapEntry OnMessage(UINT message)
{
    return {message, 0, 0, &message_map_detail::Invoke<Method>};
}

// WM_COMMAND with this notification code (HIWORD of wParam) from this
// control or command id (LOWORD of wParam).
template <auto Method>
constexpr MessageMapEntry OnCommand(UINT code, UINT id)
{
    return {WM_COMMAND, code, id, &message_map_detail::Invoke<Method>};
}

// WM_NOTIFY with this NMHDR code from this control id.
template <auto Method>
constexpr MessageMapEntry OnNotify(UINT code, UINT id)
{
    return {WM_NOTIFY, code, id, &message_map_detail::Invoke<Method>};
}
