// A row's texts as the job list keeps them, and the answers to the list
// view's questions for them, as a table with no window.
#include "ui/job_list_layout.h"

#include "base/bounded_text.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
