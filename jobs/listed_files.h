// What the watcher keeps in mind of the files it lists: a name passed over
// with a line (a device's name, a path too long), a file worked once that
// could not leave the watch folder, one that could not be opened or whose
// outcome could not be computed, and one another program holds open. Each
// is forgotten once a listing that ran to its end no longer shows it and it
// is gone, so an identical later job is worked.
//
// A listing costs it nothing while it remembers nothing, and one lookup a
// listed name while it does: a listing marks the names it shows among those
// remembered and keeps no list of its own, so what is held is bounded by
// the files remembered, whatever the folder holds besides them.
#pragma once
#include <windows.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

// What tells one listed file from another: the watch folder it was listed
// in, its name as the search gives it and its creation time. The search
// asks for no short names, so two files whose names map to one ANSI name
// are told apart by their creation times.
struct ListedFile {
    std::string folder;
    std::string name;
    ULONGLONG created;
};
// What tells a changed file from an unchanged one.
struct FileStamp {
    DWORD sizeHigh, sizeLow;
    FILETIME lastWrite;
    bool operator==(const FileStamp& o) const;
};
// A file another program holds open: since when, and whether that was told.
struct HeldFile {
    ULONGLONG since;   // GetTickCount64 when first found held
    bool logged;
};

ListedFile KeyOf(const WIN32_FIND_DATAA& entry, const char* folder);
FileStamp StampOf(const WIN32_FIND_DATAA& entry);

class ListedFiles {
public:
    // The number of files remembered.
    size_t Count() const { return m_files.size(); }
    bool Empty() const { return m_files.empty(); }

    // A listing of a pass: begun, each entry it gives, and its end. Only a
    // listing that ran to its end (`complete`) tells which files are gone.
    void BeginListing();
    void Listed(const WIN32_FIND_DATAA& entry, const char* folder);
    void EndListing(bool complete);

    // True the first time a name is passed over: its line is due.
    bool FirstPassedOver(const ListedFile& key);
    // A file worked once that stays where it is, until it changes or goes.
    void Stuck(const ListedFile& key, const FileStamp& stamp);
    // Whether the file stays as it was when it was worked; a changed one is
    // a new job and is no longer remembered as stuck.
    bool StuckUnchanged(const ListedFile& key, const FileStamp& stamp);
    // True when the file could not be opened, or its outcome not computed,
    // for the first time in this stamp: its line is due.
    bool FirstUnopenable(const ListedFile& key, const FileStamp& stamp);
    bool FirstUnworkable(const ListedFile& key, const FileStamp& stamp);
    // The file found held open by another program at `now`: since when.
    HeldFile& Held(const ListedFile& key, ULONGLONG now);
    // The file's job goes on to its effects: whatever kept it waiting is
    // forgotten.
    void GoesOn(const ListedFile& key);

private:
    struct Memory {
        bool passedOver = false;
        std::optional<FileStamp> stuck;
        std::optional<FileStamp> unopenable;
        std::optional<FileStamp> unworkable;
        std::optional<HeldFile> held;
        unsigned long listing = 0;   // the last listing that showed it
        bool Empty() const { return !passedOver && !stuck && !unopenable && !unworkable && !held; }
    };
    // A listed entry as a key, its texts not copied.
    struct EntryKey {
        const char* folder;
        const char* name;
        ULONGLONG created;
    };
    // Ordered by folder, name and creation time; an entry is looked up
    // without a copy of its name.
    struct Order {
        using is_transparent = void;
        bool operator()(const ListedFile& a, const ListedFile& b) const;
        bool operator()(const ListedFile& a, const EntryKey& b) const;
        bool operator()(const EntryKey& a, const ListedFile& b) const;
    };

    Memory& Remember(const ListedFile& key);
    Memory* Find(const ListedFile& key);
    void ForgetIfEmpty(const ListedFile& key);

    std::map<ListedFile, Memory, Order> m_files;
    unsigned long m_listing = 0;
};
