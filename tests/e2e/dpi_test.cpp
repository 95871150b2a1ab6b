// The real drosmel.exe at the DPI of the prefix (its LogPixels): every pixel
// size the main window sets grows with it, so at 144 DPI the job list's
// columns and images are half as big again as at 96. A picture of the
// window is taken at each DPI.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"
#include "ui/dpi_scale.h"

using namespace testenv;

namespace {

// The DPI every new process of the prefix starts with.
void SetPrefixDpi(DWORD dpi)
{
    HKEY desktop = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &desktop, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(desktop);
    HKEY fonts = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_CONFIG, "Software\\Fonts", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &fonts,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(fonts, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
        RegCloseKey(fonts);
    }
}

class AtDpi : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        SetPrefixDpi(static_cast<DWORD>(GetParam()));
    }
    void TearDown() override { SetPrefixDpi(96); }
};

TEST_P(AtDpi, TheWindowsOwnSizesGrowWithTheDpi)
{
    const int dpi = GetParam();
    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait(), nullptr);
    const MainWindowSizes expected = MainWindowSizesAt(dpi);
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(SendMessageA(app.jobList(), LVM_GETCOLUMNWIDTH, column, 0), expected.columnWidths[column])
            << "column " << column;
    }
    // A row to see in the picture.
    DropJob("dpi.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire in hall 3\nRefNbr=dpi00001\n"));
    ASSERT_TRUE(app.WaitForRowCount(1));
    Sleep(1500);   // the list is drawn a moment after its rows
    EXPECT_GT(CaptureWindow(app.mainWindow(), "main-window-" + std::to_string(dpi) + "dpi.bmp"), 8u);
    EXPECT_TRUE(app.Exit());
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtDpi, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
