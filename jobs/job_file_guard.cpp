// The job file's guard: the handle that holds the file from its probe
// through its move, and what it tells of the file.
#include "jobs/job_file_guard.h"

#include "jobs/file_edge.h"

bool JobFileGuard::Take(const char* jobPath)
{
    m_file.reset(fileedge::OpenForReading(jobPath));
    return m_file.valid();
}

bool JobFileGuard::SameAsListed(const WIN32_FIND_DATAA& listed) const
{
    LARGE_INTEGER size = {};
    FILETIME lastWrite = {};
    if (!GetFileSizeEx(m_file.get(), &size) || !GetFileTime(m_file.get(), nullptr, nullptr, &lastWrite)) return false;
    return static_cast<DWORD>(size.QuadPart >> 32) == listed.nFileSizeHigh &&
           static_cast<DWORD>(size.QuadPart) == listed.nFileSizeLow &&
           CompareFileTime(&lastWrite, &listed.ftLastWriteTime) == 0;
}

JobIdentity JobFileGuard::Identity(const char* name) const
{
    JobIdentity identity;
    identity.name = name;
    LARGE_INTEGER size = {};
    FILETIME lastWrite = {};
    if (GetFileSizeEx(m_file.get(), &size)) identity.size = static_cast<ULONGLONG>(size.QuadPart);
    if (GetFileTime(m_file.get(), nullptr, nullptr, &lastWrite))
        identity.lastWrite = (static_cast<ULONGLONG>(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    if (!fileedge::IndexOf(m_file.get(), &identity.index)) identity.index = 0;
    return identity;
}

void JobFileGuard::LetMove(const char* jobPath)
{
    // Opened while the first handle still holds the file, so the name is
    // still the file that was read, and no writer gets in between the two.
    m_file.reset(fileedge::OpenForMoving(jobPath));
}

bool JobFileGuard::Gone(const char* jobPath) const
{
    if (fileedge::Gone(jobPath)) return true;
    FILE_STANDARD_INFO info = {};
    return m_file.valid() && GetFileInformationByHandleEx(m_file.get(), FileStandardInfo, &info, sizeof info) &&
           info.DeletePending;
}
