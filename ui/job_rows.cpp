/*
 * Keeps each job as a status image and one packed string, newest at the front of a deque, and
 * unpacks the texts when the list view asks. Answer and ArchivePathOf look rows up through At,
 * which turns an index out of range into null.
 */
#include "ui/job_rows.h"

#include "ui/job_list_layout.h"

void JobRows::AddOnTop(const JobRow& row)
{
    Text texts{HeapAllocator<char>(m_heap)};
    PackRowTexts(row, texts);
    m_rows.push_front(Row{StatusImage(row.status), std::move(texts)});
}

void JobRows::RemoveTop()
{
    if (!m_rows.empty()) m_rows.pop_front();
}

void JobRows::KeepNewest(size_t count)
{
    while (m_rows.size() > count) m_rows.pop_back();
}

void JobRows::Remove(size_t index)
{
    if (index < m_rows.size()) m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
}

void JobRows::Clear()
{
    m_rows.clear();
}

const JobRows::Row* JobRows::At(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_rows.size() ? &m_rows[static_cast<size_t>(index)] : nullptr;
}

const char* JobRows::ArchivePathOf(int index) const
{
    const Row* row = At(index);
    if (!row) return nullptr;
    const char* path = PackedRowText(row->texts.data(), row->texts.size(), kPackedArchivePath);
    return path[0] != '\0' ? path : nullptr;
}

void JobRows::Answer(NMLVDISPINFOA* question) const
{
    const Row* row = At(question->item.iItem);
    if (row && (question->item.mask & LVIF_IMAGE) && question->item.iSubItem == 0) question->item.iImage = row->image;
    AnswerRowText(question, row ? row->texts.data() : nullptr, row ? row->texts.size() : 0);
}

int ShowRowOnTop(HWND list, JobRows& rows, const JobRow& row)
{
    // The row goes in before the list view counts it, so a question about row 0 during AddTopRow
    // already finds it.
    rows.AddOnTop(row);
    if (AddTopRow(list)) return 0;
    // The new row is still at the front, so this undoes just that insertion.
    rows.RemoveTop();
    return -1;
}
