// A row's texts as the job list keeps them, the rows in their order, and
// the answers to the list view's questions for them, with no window.
#include "ui/job_list_layout.h"
#include "ui/job_rows.h"

#include "base/bounded_text.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(JobListLayout, AnswersEachColumnOfAPackedRowAndNothingElse)
{
    JobRow row = {};
    CopyText(row.dateTime, "19.12.2026, 09:00:00");
    CopyText(row.jobFile, "a.job");
    // type and key left empty
    CopyText(row.message, std::string(sizeof row.message - 1, 'm').c_str());
    CopyText(row.voiceFile, "v");
    CopyText(row.reference, "6b2517ae");
    CopyText(row.archivePath, "\\d.\\6b2517ae_a.job");
    std::string packed;
    PackRowTexts(row, packed);
    EXPECT_STREQ("\\d.\\6b2517ae_a.job", PackedRowText(packed.data(), packed.size(), kPackedArchivePath));
    EXPECT_STREQ("", PackedRowText(packed.data(), packed.size(), kPackedArchivePath + 1));

    struct Case {
        const char* name;
        UINT mask;
        int column;
        int capacity;
        bool known;
        std::string answer;   // "?" when the question is left as it was
    };
    const Case cases[] = {
        {"first column", LVIF_TEXT, 0, 64, true, "19.12.2026, 09:00:00"},
        {"an empty column between others", LVIF_TEXT, 2, 64, true, ""},
        {"the message whole", LVIF_TEXT, 4, 4096, true, std::string(sizeof row.message - 1, 'm')},
        {"cut to the buffer", LVIF_TEXT, 6, 5, true, "6b25"},
        {"the last column", LVIF_TEXT, 6, 64, true, "6b2517ae"},
        {"the archive path is no column", LVIF_TEXT, 7, 64, true, ""},
        {"a negative column", LVIF_TEXT, -1, 64, true, ""},
        {"a row not known", LVIF_TEXT, 0, 64, false, ""},
        {"not a question for text", LVIF_IMAGE, 0, 64, true, "?"},
        {"no room at all", LVIF_TEXT, 0, 0, true, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(4096, '?');
        buffer[1] = '\0';
        NMLVDISPINFOA question = {};
        question.item.mask = c.mask;
        question.item.iSubItem = c.column;
        question.item.pszText = &buffer[0];
        question.item.cchTextMax = c.capacity;
        AnswerRowText(&question, c.known ? packed.data() : nullptr, c.known ? packed.size() : 0);
        EXPECT_EQ(c.answer, std::string(buffer.c_str()));
    }
}

JobRow NamedRow(const char* jobFile, const char* archivePath, JobStatus status)
{
    JobRow row = {};
    CopyText(row.jobFile, jobFile);
    CopyText(row.archivePath, archivePath);
    row.status = status;
    return row;
}

// What the list view is told of row `index`: its image (-7 when it is left
// as asked) and its job file's column.
std::pair<int, std::string> Asked(const JobRows& rows, int index)
{
    char text[64] = "?";
    NMLVDISPINFOA question = {};
    question.item.mask = LVIF_TEXT | LVIF_IMAGE;
    question.item.iItem = index;
    question.item.iSubItem = 1;
    question.item.pszText = text;
    question.item.cchTextMax = sizeof text;
    question.item.iImage = -7;
    rows.Answer(&question);
    EXPECT_EQ(-7, question.item.iImage) << "a sub-item has no image";
    const std::string jobFile = text;
    question.item.iSubItem = 0;
    rows.Answer(&question);
    return {question.item.iImage, jobFile};
}

// Rows stand newest first, whatever comes and goes; a question for a row
// that is not there is answered with no text and no image.
TEST(JobRows, KeepTheirOrderAsRowsComeAndGo)
{
    JobRows rows;
    rows.AddOnTop(NamedRow("a.job", "\\d.\\a.job", JobStatus::Done));
    rows.AddOnTop(NamedRow("b.job", "", JobStatus::Error));
    rows.AddOnTop(NamedRow("c.job", "\\e.\\c.job", JobStatus::Done));
    rows.AddOnTop(NamedRow("d.job", "\\d.\\d.job", JobStatus::Error));   // d c b a
    ASSERT_EQ(4u, rows.size());
    using Shown = std::pair<int, std::string>;
    const int done = StatusImage(JobStatus::Done), error = StatusImage(JobStatus::Error);
    EXPECT_EQ(Shown(error, "d.job"), Asked(rows, 0));
    EXPECT_EQ(Shown(done, "c.job"), Asked(rows, 1));
    EXPECT_EQ(Shown(error, "b.job"), Asked(rows, 2));
    EXPECT_EQ(Shown(done, "a.job"), Asked(rows, 3));
    EXPECT_EQ(Shown(-7, ""), Asked(rows, 4));
    EXPECT_EQ(Shown(-7, ""), Asked(rows, -1));
    EXPECT_STREQ("\\e.\\c.job", rows.ArchivePathOf(1));
    EXPECT_EQ(nullptr, rows.ArchivePathOf(2));   // a row without one
    EXPECT_EQ(nullptr, rows.ArchivePathOf(4));

    rows.Remove(1);   // d b a
    rows.Remove(9);
    EXPECT_EQ(Shown(error, "b.job"), Asked(rows, 1));
    rows.KeepNewest(2);   // d b
    rows.KeepNewest(5);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ(Shown(error, "b.job"), Asked(rows, 1));
    rows.RemoveTop();   // b
    EXPECT_EQ(Shown(error, "b.job"), Asked(rows, 0));
    rows.Clear();
    EXPECT_EQ(0u, rows.size());
    EXPECT_EQ(Shown(-7, ""), Asked(rows, 0));
}

}  // namespace
