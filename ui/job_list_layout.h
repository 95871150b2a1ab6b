// The job list's layout, in one place: its columns (caption and width at
// the design's 96 DPI, one row each, in the order of the row's texts), its
// status images (one row each, in image order), and how a row is added.
// The compiler holds the column table to the row's texts: a column added to
// one and not the other fails the build.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <string>

#include "jobs/job_row.h"
#include "res/resource.h"

struct JobColumn {
    UINT caption;   // string id
    int width96;    // pixels at 96 DPI
};

inline constexpr JobColumn kJobColumns[] = {
    {IDS_COL_DATETIME, 120},   // date and time
    {IDS_COL_JOBFILE, 90},     // job file name
    {IDS_COL_TYPE, 82},        // type
    {IDS_COL_KEY_MODULE, 80},  // key or module
    {IDS_COL_MESSAGE, 166},    // message or parameters
    {IDS_COL_VOICEFILE, 100},  // voice file
    {IDS_COL_REFERENCE, 91},   // reference
};
static_assert(sizeof kJobColumns / sizeof kJobColumns[0] == kJobRowColumns,
              "one column of the job list for each of the row's texts");

struct StatusImageOf {
    JobStatus status;
    UINT icon;
};

// The image list's order: a row's image is its status's index here.
inline constexpr StatusImageOf kStatusImages[] = {
    {JobStatus::Done, IDI_STATUS_DONE},    // a green tick
    {JobStatus::Error, IDI_STATUS_ERROR},  // a white cross on a red disc
};

// The image a status is shown with.
constexpr int StatusImage(JobStatus status)
{
    for (size_t i = 0; i < sizeof kStatusImages / sizeof kStatusImages[0]; ++i)
        if (kStatusImages[i].status == status) return static_cast<int>(i);
    return -1;
}
static_assert(StatusImage(JobStatus::Done) == 0 && StatusImage(JobStatus::Error) == 1,
              "every status has its image");

// A row's texts as the list's owner keeps them: the columns' texts in
// column order, then the archive path, each ended by its zero, in one
// block. The list view asks for a column's text (LVN_GETDISPINFO)
// whenever it draws or is read.
constexpr size_t kPackedArchivePath = kJobRowColumns;
template <class Text>
void PackRowTexts(const JobRow& row, Text& out)
{
    out.clear();
    for (const char* text : ColumnTexts(row)) out.append(text, std::char_traits<char>::length(text) + 1);
    out.append(row.archivePath, std::char_traits<char>::length(row.archivePath) + 1);
}

// Text `index` of a packed block of `size` bytes; "" past its end.
const char* PackedRowText(const char* packed, size_t size, size_t index);

// The answer to the list's question for a text of a row packed in `size`
// bytes (null: a row not known, whose texts are empty): copies the asked
// column's text into the question's buffer, cut to fit. Asked for
// anything else, it leaves the question as it is.
void AnswerRowText(NMLVDISPINFOA* question, const char* packed, size_t size);

// The job list's view is virtual: it counts the rows, and keeps by index
// which are selected and which has the focus. A row put on top moves every
// row down by one; so does AddTopRow the selection, the focus and the
// selection mark, which stay on the rows they were on, as they do in a list
// view that keeps its items. The view's position stays where it is. False
// when the list view could not count the new row.
bool AddTopRow(HWND list);
// Keeps the list's first `count` rows; the rest go, with their selection
// and focus.
void KeepTopRows(HWND list, int count);
