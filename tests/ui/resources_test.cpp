// The resources linked into the program: every string loads with its exact
// text, the three dialog templates hold their controls where the windows
// expect them, each icon has the sizes the program loads, the logo is an
// 85 x 41 16-colour bitmap, and the version and manifest are present.
#include "res/resource.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

HMODULE Module() { return GetModuleHandleA(nullptr); }

// The bytes of one resource of this executable, or an empty range.
struct ResourceBytes {
    const unsigned char* data = nullptr;
    DWORD size = 0;
};

ResourceBytes FindResourceBytes(LPCSTR name, LPCSTR type)
{
    HRSRC found = FindResourceA(Module(), name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(Module(), found);
    if (!loaded) return {};
    return {static_cast<const unsigned char*>(LockResource(loaded)), SizeofResource(Module(), found)};
}

// --- strings ---------------------------------------------------------------

struct StringCase {
    unsigned id;
    const char* text;
};

const StringCase kStrings[] = {
    {IDS_ABOUT_MENU, "Inf&o \xfc" "ber drosmel..."},
    {IDS_COL_DATETIME, "Date and Time"},
    {IDS_COL_JOBFILE, "Jobfile"},
    {IDS_COL_KEY_MODULE, "Key/Module"},
    {IDS_COL_MESSAGE, "Alarm-Message/Parameter"},
    {IDS_COL_VOICEFILE, "Alarm-Voicefile"},
    {IDS_COL_REFERENCE, "Alarm-Reference"},
    {IDS_STARTED_BY_DEFAULT, "Alarm-Jobfile"},
    {IDS_NO_VALID_ALARMKEY, "No valid alarmkey"},
    {IDS_MAIN_TITLE, "Kelbrin Alarm Watchdir"},
    {IDS_COL_TYPE, "Type"},
    {IDS_TYPE_ALARM, "Alarm"},
    {IDS_TYPE_QRO, "QRO Module"},
    {IDS_TYPE_LUM, "LUM Module"},
    {IDS_TYPE_PHP, "PHP Application"},
};

TEST(Resources, EveryStringLoadsWithItsExactText)
{
    for (const StringCase& c : kStrings) {
        char text[256] = {};
        LoadStringA(Module(), c.id, text, sizeof text);
        EXPECT_STREQ(c.text, text) << "string " << c.id;
    }
    // The umlaut is stored as the character itself, not as a code-page byte.
    wchar_t wide[64] = {};
    LoadStringW(Module(), IDS_ABOUT_MENU, wide, 64);
    EXPECT_EQ(std::wstring(L"Inf&o \u00fcber drosmel..."), wide);
}

// --- dialog templates --------------------------------------------------------

struct Control {
    std::string cls;   // lower case; standard classes by name
    std::string text;  // "#n" for a resource ordinal
    int id;
    int x, y, cx, cy;
    DWORD style;
};

struct Template {
    DWORD style = 0, exStyle = 0;
    int cx = 0, cy = 0;
    std::string caption, font;
    int pointSize = 0;
    std::vector<Control> controls;
};

class TemplateReader {
public:
    explicit TemplateReader(const unsigned char* p) : p_(p) {}
    WORD Word() { WORD v; std::memcpy(&v, p_, 2); p_ += 2; return v; }
    DWORD Dword() { DWORD v; std::memcpy(&v, p_, 4); p_ += 4; return v; }
    short Short() { return static_cast<short>(Word()); }
    std::string Text()
    {
        std::string out;
        for (WORD c = Word(); c != 0; c = Word()) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
    // A name or an ordinal: 0 for none, 0xFFFF and a number, or a text.
    std::string NameOrOrdinal()
    {
        WORD first;
        std::memcpy(&first, p_, 2);
        if (first == 0) { p_ += 2; return ""; }
        if (first == 0xFFFF) { p_ += 2; return "#" + std::to_string(Word()); }
        return Text();
    }
    void AlignDword(const unsigned char* base)
    {
        while ((p_ - base) % 4) ++p_;
    }
    void Skip(size_t n) { p_ += n; }

private:
    const unsigned char* p_;
};

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ClassName(const std::string& raw)
{
    if (raw == "#128") return "button";
    if (raw == "#129") return "edit";
    if (raw == "#130") return "static";
    return Lower(raw);
}

// Reads an extended dialog template (DIALOGEX), the form all three use.
bool ReadTemplate(unsigned id, Template* out)
{
    ResourceBytes res = FindResourceBytes(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
    if (!res.data) return false;
    TemplateReader r(res.data);
    if (r.Word() != 1 || r.Word() != 0xFFFF) return false;
    r.Dword();  // help id
    out->exStyle = r.Dword();
    out->style = r.Dword();
    const int count = r.Word();
    r.Short();
    r.Short();
    out->cx = r.Short();
    out->cy = r.Short();
    r.NameOrOrdinal();  // menu
    r.NameOrOrdinal();  // class
    out->caption = r.Text();
    if (out->style & DS_SETFONT) {
        out->pointSize = r.Word();
        r.Word();       // weight
        r.Skip(2);      // italic, character set
        out->font = r.Text();
    }
    for (int i = 0; i < count; ++i) {
        r.AlignDword(res.data);
        Control c;
        r.Dword();  // help id
        r.Dword();  // extended style
        c.style = r.Dword();
        c.x = r.Short();
        c.y = r.Short();
        c.cx = r.Short();
        c.cy = r.Short();
        c.id = static_cast<int>(r.Dword());
        c.cls = ClassName(r.NameOrOrdinal());
        c.text = r.NameOrOrdinal();
        r.Skip(r.Word());  // creation data
        out->controls.push_back(c);
    }
    return true;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabel = kChild | SS_LEFT | WS_GROUP;
constexpr DWORD kOwnerDraw = kChild | BS_OWNERDRAW | WS_TABSTOP;

struct TemplateCase {
    unsigned id;
    const char* caption;
    DWORD style;
    DWORD exStyle;
    int cx, cy;
    std::vector<Control> controls;  // in template order
};

std::vector<TemplateCase> TemplateCases()
{
    const DWORD modal = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    return {
        {IDD_ABOUT, "About Drosmel", modal, 0, 213, 244, {
            {"static", "#128", -1, 96, 7, 20, 20, kChild | SS_ICON},
            {"static", "Kelbrin Watch Dir Version 1.6", -1, 20, 32, 173, 8,
             kChild | SS_CENTER | SS_NOPREFIX | WS_GROUP},
            {"button", "OK", IDOK, 66, 206, 81, 24, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
            {"static", "drosmel, the Kelbrin Alarm Watchdir", -1, 20, 46, 173, 8, kLabel},
            {"static", "Kelbrin telephony and messaging", -1, 20, 110, 173, 8, kLabel},
            {"static", "Support: through your Kelbrin service partner", -1, 20, 124, 173, 8, kLabel},
            {"static", "#136", -1, 78, 71, 57, 25, kChild | SS_BITMAP},
            {"button", "Show Jobfile example", IDC_JOB_EXAMPLE, 66, 178, 81, 14,
             kChild | BS_PUSHBUTTON | WS_TABSTOP},
        }},
        {IDD_WATCH_MAIN, "Kelbrin Alarm Watchdir",
         modal | WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_EX_APPWINDOW, 545, 311, {
            {"button", "Exit", IDOK, 478, 287, 60, 16, kOwnerDraw},
            {"button", "Received alarm jobfiles for starting an alarm", IDC_JOB_FRAME, 7, 7, 531, 268,
             kChild | BS_GROUPBOX},
            {"syslistview32", "", IDC_JOB_LIST, 23, 23, 499, 218,
             kChild | LVS_REPORT | LVS_NOSORTHEADER | WS_BORDER | WS_TABSTOP},
            {"button", "Settings", IDC_SETTINGS, 7, 287, 60, 16, kOwnerDraw},
            {"button", "Show Logfile", IDC_SHOW_LOGFILE, 237, 250, 70, 16, kOwnerDraw},
            {"button", "", IDC_LOGO, 242, 287, 60, 16, kOwnerDraw},
        }},
        {IDD_SETTINGS, "Settings", modal, 0, 236, 226, {
            {"button", "OK", IDOK, 92, 205, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
            {"button", "Cancel", IDCANCEL, 179, 205, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
            {"button", "Settings for alarm-jobfiles", -1, 7, 7, 222, 190, kChild | BS_GROUPBOX},
            {"edit", "", IDC_WATCH_DIR, 84, 30, 108, 14, kEdit},
            {"static", "Watch directory:", -1, 20, 32, 53, 8, kLabel},
            {"static", "Watch files:", -1, 20, 57, 38, 8, kLabel},
            {"edit", "", IDC_WATCH_FILE, 84, 54, 34, 14, kEdit},
            {"static", "Done directory:", -1, 20, 84, 49, 8, kLabel},
            {"edit", "", IDC_DONE_DIR, 84, 81, 108, 14, kEdit},
            {"static", "Error directory:", -1, 20, 107, 46, 8, kLabel},
            {"edit", "", IDC_ERROR_DIR, 84, 105, 108, 14, kEdit},
            {"static", "Watch timeout:", -1, 20, 140, 49, 8, kLabel},
            {"edit", "", IDC_WATCH_TIMEOUT, 84, 138, 24, 14, kEdit | ES_NUMBER},
            {"static", "Show max items:", -1, 20, 170, 54, 8, kLabel},
            {"edit", "", IDC_SHOW_MAX_ITEMS, 84, 167, 24, 14, kEdit | ES_NUMBER},
        }},
    };
}

TEST(Resources, DialogTemplatesHoldTheirControls)
{
    for (const TemplateCase& want : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(want.id));
        Template got;
        ASSERT_TRUE(ReadTemplate(want.id, &got));
        EXPECT_EQ(want.caption, got.caption);
        EXPECT_EQ(want.style, got.style);
        EXPECT_EQ(want.exStyle, got.exStyle);
        EXPECT_EQ(want.cx, got.cx);
        EXPECT_EQ(want.cy, got.cy);
        EXPECT_EQ("MS Sans Serif", got.font);
        EXPECT_EQ(8, got.pointSize);
        ASSERT_EQ(want.controls.size(), got.controls.size());
        for (size_t i = 0; i < want.controls.size(); ++i) {
            const Control& w = want.controls[i];
            const Control& g = got.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + " \"" + w.text + "\"");
            EXPECT_EQ(w.cls, g.cls);
            EXPECT_EQ(w.text, g.text);
            EXPECT_EQ(w.id, g.id);
            EXPECT_EQ(w.x, g.x);
            EXPECT_EQ(w.y, g.y);
            EXPECT_EQ(w.cx, g.cx);
            EXPECT_EQ(w.cy, g.cy);
            EXPECT_EQ(w.style, g.style) << std::hex << w.style << " vs " << g.style;
        }
    }
}

// The templates build real windows: every control is created, the job list
// as a list view, the logo as a static bitmap of the logo's own size.
TEST(Resources, DialogTemplatesCreateWindows)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    const DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    for (const TemplateCase& c : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(c.id));
        HWND dlg = CreateDialogParamA(Module(), MAKEINTRESOURCEA(c.id), nullptr, proc, 0);
        ASSERT_NE(nullptr, dlg);
        for (const Control& control : c.controls) {
            if (control.id != -1) {
                EXPECT_NE(nullptr, GetDlgItem(dlg, control.id)) << control.id;
            }
        }
        if (c.id == IDD_WATCH_MAIN) {
            char cls[64] = {};
            GetClassNameA(GetDlgItem(dlg, IDC_JOB_LIST), cls, sizeof cls);
            EXPECT_STREQ("SysListView32", cls);
        }
        if (c.id == IDD_ABOUT) {
            HWND logo = FindWindowExA(dlg, nullptr, "Static", nullptr);
            HBITMAP bitmap = nullptr;
            for (; logo; logo = FindWindowExA(dlg, logo, "Static", nullptr)) {
                if ((GetWindowLongA(logo, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP) {
                    bitmap = reinterpret_cast<HBITMAP>(SendMessageA(logo, STM_GETIMAGE, IMAGE_BITMAP, 0));
                    break;
                }
            }
            ASSERT_NE(nullptr, bitmap);
            BITMAP info = {};
            GetObjectA(bitmap, sizeof info, &info);
            EXPECT_EQ(85, info.bmWidth);
            EXPECT_EQ(41, info.bmHeight);
        }
        DestroyWindow(dlg);
    }
}

// --- icons and the logo --------------------------------------------------------

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

std::set<int> GroupSizes(unsigned id)
{
    std::set<int> sizes;
    ResourceBytes res = FindResourceBytes(MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */);
    if (!res.data) return sizes;
    WORD count;
    std::memcpy(&count, res.data + 4, 2);
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry e;
        std::memcpy(&e, res.data + 6 + i * sizeof e, sizeof e);
        EXPECT_EQ(e.width, e.height);
        sizes.insert(e.width);
    }
    return sizes;
}

struct IconCase {
    unsigned id;
    std::set<int> sizes;  // held in the group
    int usedSize;         // the size the program loads it at
};

TEST(Resources, IconsHoldTheSizesTheProgramLoads)
{
    const IconCase cases[] = {
        {IDI_APP, {16, 32, 48}, 32},
        {IDI_STATUS_ERROR, {13, 32}, 13},
        {IDI_STATUS_DONE, {13, 32}, 13},
        {IDI_EXIT, {16, 20, 32}, 20},
        {IDI_SHOW_LOG, {16, 18, 32}, 18},
        {IDI_SETTINGS, {16, 18, 32}, 18},
    };
    for (const IconCase& c : cases) {
        SCOPED_TRACE("icon " + std::to_string(c.id));
        EXPECT_EQ(c.sizes, GroupSizes(c.id));
        for (int size : c.sizes) {
            HICON icon = static_cast<HICON>(
                LoadImageA(Module(), MAKEINTRESOURCEA(c.id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
            ASSERT_NE(nullptr, icon) << size;
            ICONINFO info = {};
            ASSERT_TRUE(GetIconInfo(icon, &info));
            BITMAP mask = {};
            GetObjectA(info.hbmMask, sizeof mask, &mask);
            EXPECT_EQ(size, mask.bmWidth);
            DeleteObject(info.hbmMask);
            if (info.hbmColor) DeleteObject(info.hbmColor);
            DestroyIcon(icon);
        }
        EXPECT_TRUE(c.sizes.count(c.usedSize));
        EXPECT_NE(nullptr, LoadIconA(Module(), MAKEINTRESOURCEA(c.id)));
    }
}

TEST(Resources, LogoIsAn85By41SixteenColourBitmapOnWhite)
{
    ResourceBytes res = FindResourceBytes(MAKEINTRESOURCEA(IDB_LOGO), MAKEINTRESOURCEA(2) /* RT_BITMAP */);
    ASSERT_NE(nullptr, res.data);
    BITMAPINFOHEADER header;
    std::memcpy(&header, res.data, sizeof header);
    EXPECT_EQ(85, header.biWidth);
    EXPECT_EQ(41, header.biHeight);
    EXPECT_EQ(4, header.biBitCount);
    EXPECT_EQ(static_cast<DWORD>(BI_RGB), header.biCompression);

    // The corners are the white that the logo button turns into its face colour.
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageA(Module(), MAKEINTRESOURCEA(IDB_LOGO), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    ASSERT_NE(nullptr, bitmap);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 0, 0));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 84, 40));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// --- version and manifest ------------------------------------------------------------

TEST(Resources, VersionIsOnePointSix)
{
    ResourceBytes res = FindResourceBytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16) /* RT_VERSION */);
    ASSERT_NE(nullptr, res.data);
    const VS_FIXEDFILEINFO* fixed = nullptr;
    for (DWORD i = 0; i + sizeof(VS_FIXEDFILEINFO) <= res.size; i += 4) {
        DWORD signature;
        std::memcpy(&signature, res.data + i, 4);
        if (signature == 0xFEEF04BD) {
            fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(res.data + i);
            break;
        }
    }
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(0x00010006u, fixed->dwFileVersionMS);
    EXPECT_EQ(0u, fixed->dwFileVersionLS);
    EXPECT_EQ(0x00010006u, fixed->dwProductVersionMS);

    const std::wstring text(reinterpret_cast<const wchar_t*>(res.data), res.size / 2);
    const size_t key = text.find(L"ProductName");
    ASSERT_NE(std::wstring::npos, key);
    EXPECT_EQ(key + 13, text.find(L"Kelbrin Alarm Watchdir", key));  // key, its zero, alignment
    EXPECT_NE(std::wstring::npos, text.find(L"drosmel"));
}

TEST(Resources, ManifestAsksForCommonControlsSixAndDpiAwareness)
{
    ResourceBytes res = FindResourceBytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
    ASSERT_NE(nullptr, res.data);
    const std::string text(reinterpret_cast<const char*>(res.data), res.size);
    EXPECT_NE(std::string::npos, text.find("Microsoft.Windows.Common-Controls"));
    EXPECT_NE(std::string::npos, text.find("version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, text.find("<dpiAware"));
}

}  // namespace
