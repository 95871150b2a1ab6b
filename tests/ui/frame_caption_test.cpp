// The frame's caption fitted to its width, with no window: a text one pixel
// a character wide keeps its state whole and gives up the middle of its
// folder first.
#include "ui/frame_caption.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int OnePixelEach(const std::string& text)
{
    return static_cast<int>(text.size());
}

TEST(FrameCaption, ShortensTheFolderInItsMiddleSoThatTheStateStays)
{
    const std::string folder = "\\a\\bcdefgh\\name";
    const struct {
        const char* what;
        std::string text, folder;
        int width;
        std::string shown;
    } cases[] = {
        {"fits as it is", "Down: " + folder, folder, 21, "Down: " + folder},
        {"its beginning and its own name", "Down: " + folder, folder, 18, "Down: \\a\\b...\\name"},
        {"its beginning and end when its name is too long", "Down: " + folder, folder, 13, "Down: \\a...me"},
        {"nothing fits: the folder goes", "Down: " + folder, folder, 8, "Down: ..."},
        {"a folder with text after it", "Stuck 60 s; " + folder + " handed over", folder, 35,
         "Stuck 60 s; \\a\\...\\name handed over"},
        {"its last place in the text", "Down " + folder + ", see " + folder, folder, 38,
         "Down " + folder + ", see \\a\\b...\\name"},
        {"a backslash at its end", "Down: " + folder + "\\", folder + "\\", 18, "Down: \\a\\...\\name\\"},
        {"a folder not in the text", "Down: " + folder, "\\other", 5, "Down: " + folder},
        {"no folder", "Down: " + folder, "", 5, "Down: " + folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitFolderCaption(c.text, c.folder, c.width, OnePixelEach), c.shown);
    }
}

// The caption of a standby on a long share, as the frame of a narrow
// window would cut it: the state and both times stay whole, the share's
// own name too, and the whole fits, for every width down to that of the
// text before the folder.
TEST(FrameCaption, KeepsTheStateAndTheTimesOfAStandbyOnALongShareWhole)
{
    const std::string share = "\\\\alarmfs01.control-room.example\\kelbrin-alarms";
    const std::string state =
        "Standby, not seen since 04.01.2027, 05:41:10: drosmel on ALARM1, session 1, since 03.01.2027, 22:00:00, "
        "which holds ";
    const std::string text = state + share;
    for (int width = static_cast<int>(text.size()); width >= static_cast<int>(state.size() + 3); --width) {
        SCOPED_TRACE(width);
        const std::string shown = FitFolderCaption(text, share, width, OnePixelEach);
        EXPECT_LE(OnePixelEach(shown), width);
        EXPECT_EQ(shown.rfind(state, 0), 0u) << shown;
        if (width < static_cast<int>(text.size())) {
            EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        }
        if (width >= static_cast<int>(state.size() + 2 + 3 + 15)) {
            EXPECT_EQ(shown.substr(shown.size() - 15), "\\kelbrin-alarms") << shown;
            EXPECT_EQ(shown.substr(state.size(), 2), "\\\\") << shown;
        }
    }
}

TEST(FrameCaption, LeavesTheFramesEndsFree)
{
    EXPECT_EQ(FrameCaptionRoom(796, 6), 772);
    EXPECT_EQ(FrameCaptionRoom(1194, 9), 1158);
}

}  // namespace
