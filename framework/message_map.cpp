// Message map lookup: most derived map first, first match wins.
#include "framework/message_map.h"

const MessageMap CCmdTarget::messageMap = {nullptr, nullptr, 0};

namespace {

bool Matches(const MessageMapEntry& entry, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (entry.message != message) return false;
    // A BN_CLICKED (0) from control 1007 arrives with high word 0 and low word 1007, so an entry
    // {WM_COMMAND, 0, 1007} matches.
    if (message == WM_COMMAND)
        return entry.code == HIWORD(wParam) && entry.id == LOWORD(wParam);
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        return header && entry.code == header->code && entry.id == header->idFrom;
    }
    return true;
}

}  // namespace

const MessageMapEntry* FindMessageEntry(const MessageMap* map, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A derived class's entry hides a base entry for the same message, code and id; the root's
    // null base ends the walk.
    for (; map; map = map->base) {
        for (size_t i = 0; i < map->count; ++i) {
            if (Matches(map->entries[i], message, wParam, lParam)) return &map->entries[i];
        }
    }
    return nullptr;
}

// Writes *result only when an entry is found; on false it is untouched and the caller can go on to
// other processing.
bool DispatchThroughMap(CCmdTarget& target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const MessageMapEntry* entry = FindMessageEntry(target.GetMessageMap(), message, wParam, lParam);
    if (!entry) return false;
    *result = entry->invoke(target, wParam, lParam);
    return true;
}
