// What the watcher remembers of listed files, and when it forgets them.
#include "jobs/listed_files.h"

#include <cstring>
#include <iterator>

#include "jobs/file_edge.h"
#include "jobs/job_paths.h"

namespace {

ULONGLONG AsNumber(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

int Compare(const char* folderA, const char* nameA, ULONGLONG createdA, const char* folderB, const char* nameB,
            ULONGLONG createdB)
{
    if (const int folder = strcmp(folderA, folderB)) return folder;
    if (const int name = strcmp(nameA, nameB)) return name;
    return createdA < createdB ? -1 : createdA > createdB ? 1 : 0;
}

// A name whose path cannot be made or is too long to ask about cannot be
// told to be there: it counts as gone, and is told once more should it be
// listed again.
bool IsGone(const ListedFile& key)
{
    char path[kJobPathCapacity];
    return !FormatJoinedPath(path, sizeof path, key.folder.c_str(), key.name.c_str()) || !fileedge::Fits(path) ||
           fileedge::Gone(path);
}

}  // namespace

bool FileStamp::operator==(const FileStamp& o) const
{
    return sizeHigh == o.sizeHigh && sizeLow == o.sizeLow && lastWrite.dwLowDateTime == o.lastWrite.dwLowDateTime &&
           lastWrite.dwHighDateTime == o.lastWrite.dwHighDateTime;
}

ListedFile KeyOf(const WIN32_FIND_DATAA& entry, const char* folder)
{
    return {folder, entry.cFileName, AsNumber(entry.ftCreationTime)};
}

FileStamp StampOf(const WIN32_FIND_DATAA& entry)
{
    return {entry.nFileSizeHigh, entry.nFileSizeLow, entry.ftLastWriteTime};
}

bool ListedFiles::Order::operator()(const ListedFile& a, const ListedFile& b) const
{
    return Compare(a.folder.c_str(), a.name.c_str(), a.created, b.folder.c_str(), b.name.c_str(), b.created) < 0;
}

bool ListedFiles::Order::operator()(const ListedFile& a, const EntryKey& b) const
{
    return Compare(a.folder.c_str(), a.name.c_str(), a.created, b.folder, b.name, b.created) < 0;
}

bool ListedFiles::Order::operator()(const EntryKey& a, const ListedFile& b) const
{
    return Compare(a.folder, a.name, a.created, b.folder.c_str(), b.name.c_str(), b.created) < 0;
}

void ListedFiles::BeginListing()
{
    ++m_listing;
}

void ListedFiles::Listed(const WIN32_FIND_DATAA& entry, const char* folder)
{
    if (m_files.empty()) return;
    const auto found = m_files.find(EntryKey{folder, entry.cFileName, AsNumber(entry.ftCreationTime)});
    if (found != m_files.end()) found->second.listing = m_listing;
}

// A file the listing did not show because another pattern or folder was in
// force is still there, and is kept in mind for when that pattern comes
// back; a search that failed part way (a share that did not answer) says
// nothing of what is gone.
void ListedFiles::EndListing(bool complete)
{
    if (!complete) return;
    for (auto it = m_files.begin(); it != m_files.end();)
        it = it->second.listing != m_listing && IsGone(it->first) ? m_files.erase(it) : std::next(it);
}

// Remembered now counts as listed now: a file first found during a listing
// is one that listing showed.
ListedFiles::Memory& ListedFiles::Remember(const ListedFile& key)
{
    Memory& memory = m_files[key];
    memory.listing = m_listing;
    return memory;
}

ListedFiles::Memory* ListedFiles::Find(const ListedFile& key)
{
    const auto found = m_files.find(key);
    return found == m_files.end() ? nullptr : &found->second;
}

void ListedFiles::ForgetIfEmpty(const ListedFile& key)
{
    const auto found = m_files.find(key);
    if (found != m_files.end() && found->second.Empty()) m_files.erase(found);
}

bool ListedFiles::FirstPassedOver(const ListedFile& key)
{
    Memory& memory = Remember(key);
    if (memory.passedOver) return false;
    memory.passedOver = true;
    return true;
}

void ListedFiles::Stuck(const ListedFile& key, const FileStamp& stamp)
{
    Remember(key).stuck = stamp;
}

bool ListedFiles::StuckUnchanged(const ListedFile& key, const FileStamp& stamp)
{
    Memory* memory = Find(key);
    if (!memory || !memory->stuck) return false;
    if (*memory->stuck == stamp) return true;
    memory->stuck.reset();   // changed: a new job under the old name
    ForgetIfEmpty(key);
    return false;
}

bool ListedFiles::FirstUnopenable(const ListedFile& key, const FileStamp& stamp)
{
    Memory& memory = Remember(key);
    if (memory.unopenable && *memory.unopenable == stamp) return false;
    memory.unopenable = stamp;
    return true;
}

bool ListedFiles::FirstUnworkable(const ListedFile& key, const FileStamp& stamp)
{
    Memory& memory = Remember(key);
    if (memory.unworkable && *memory.unworkable == stamp) return false;
    memory.unworkable = stamp;
    return true;
}

HeldFile& ListedFiles::Held(const ListedFile& key, ULONGLONG now)
{
    Memory& memory = Remember(key);
    if (!memory.held) memory.held = HeldFile{now, false};
    return *memory.held;
}

void ListedFiles::GoesOn(const ListedFile& key)
{
    Memory* memory = Find(key);
    if (!memory) return;
    memory->unopenable.reset();
    memory->unworkable.reset();
    memory->held.reset();
    ForgetIfEmpty(key);
}
