// The resources linked into the program, checked for what the code and the
// users rely on rather than restated: every string the code loads is there
// (exactly where another program or the user depends on its text, with the
// conversions the code passes where it is a format), each dialog template
// holds the controls the code drives, with unique ids, inside the dialog and
// in the design's tab order, each icon has the sizes the program loads, the
// logo is an 85 x 41 16-colour bitmap, and the version and manifest are
// present. A layout or wording change in res/ is then one edit there.
#include "res/resource.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/manifest.h"
#include "ui/dpi_scale.h"

using testenv::ManifestAttribute;
using testenv::ManifestOf;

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

std::string LoadText(unsigned id)
{
    char text[1024] = {};
    LoadStringA(Module(), id, text, sizeof text);
    return text;
}

// --- strings ---------------------------------------------------------------

// Every string id the code loads. An empty text would leave a column without
// caption, a row without its type or the system menu without About.
const unsigned kStringsTheCodeLoads[] = {
    IDS_ABOUT_MENU,     IDS_COL_DATETIME,      IDS_COL_JOBFILE,       IDS_COL_KEY_MODULE,
    IDS_COL_MESSAGE,    IDS_COL_VOICEFILE,     IDS_COL_REFERENCE,     IDS_NO_VALID_ALARMKEY,
    IDS_MAIN_TITLE,     IDS_COL_TYPE,          IDS_TYPE_ALARM,        IDS_TYPE_QRO,
    IDS_TYPE_LUM,       IDS_TYPE_PHP,          IDS_WATCH_DIR_CONFLICT, IDS_SETTINGS_NOT_WRITTEN,
    IDS_WATCH_DIR_MISSING, IDS_STANDBY,       IDS_STANDBY_SILENT,    IDS_NO_LOCK,
    IDS_LOCK_WAITING,   IDS_LOCK_LOST,         IDS_HANDED_OVER,       IDS_WATCHER_STUCK,
};

TEST(Resources, EveryStringTheCodeLoadsIsThere)
{
    for (unsigned id : kStringsTheCodeLoads) EXPECT_NE("", LoadText(id)) << "string " << id;
}

TEST(Resources, TextsOthersDependOnAreExact)
{
    // A second start finds the running one by this window title.
    EXPECT_EQ("Kelbrin Alarm Watchdir", LoadText(IDS_MAIN_TITLE));
    // The umlaut is stored as the character itself, not as a code-page byte.
    wchar_t wide[64] = {};
    LoadStringW(Module(), IDS_ABOUT_MENU, wide, 64);
    EXPECT_EQ(std::wstring(L"Inf&o \u00fcber drosmel..."), wide);
}

// The conversions of a printf format, "%s %lu" for "at %s (error %lu)".
std::string Conversions(const std::string& format)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') continue;
        if (++i < format.size() && format[i] == '%') continue;
        while (i < format.size() && std::strchr("-+ #0123456789.", format[i])) ++i;
        std::string conversion = "%";
        while (i < format.size() && std::strchr("hlLjzt", format[i])) conversion += format[i++];
        if (i < format.size()) conversion += format[i];
        out += (out.empty() ? "" : " ") + conversion;
    }
    return out;
}

// The code formats these with exactly these arguments; a conversion more, or
// of another kind, would read what was never passed.
TEST(Resources, FormatStringsTakeTheArgumentsTheCodePasses)
{
    const struct {
        unsigned id;
        const char* conversions;
    } cases[] = {
        {IDS_WATCH_DIR_CONFLICT, "%s %s"},    // the watch directory, the other one's role
        {IDS_SETTINGS_NOT_WRITTEN, "%s %lu"}, // the settings file, the error
        {IDS_WATCH_DIR_MISSING, "%s"},        // the watch directory
        {IDS_STANDBY, "%s %s"},               // who works it, the watch directory
        {IDS_STANDBY_SILENT, "%s %s %s"},     // when last seen, who holds it, the watch directory
        {IDS_NO_LOCK, "%lu %s"},              // the error, the watch directory
        {IDS_LOCK_WAITING, "%lu %s"},         // the error, the watch directory
        {IDS_LOCK_LOST, "%lu %s"},            // the error, the watch directory
        {IDS_HANDED_OVER, "%s"},              // the watch directory
        {IDS_WATCHER_STUCK, "%lu %s %s"},     // seconds, the step, the watch directory
    };
    for (const auto& c : cases) EXPECT_EQ(c.conversions, Conversions(LoadText(c.id))) << "string " << c.id;
}

// --- dialog templates --------------------------------------------------------

struct Control {
    std::string cls;  // lower case; standard classes by name
    int id;
    int x, y, cx, cy;
    DWORD style;
};

struct Template {
    DWORD style = 0, exStyle = 0;
    int cx = 0, cy = 0;
    std::string caption;
    std::vector<Control> controls;  // in template order, which is the tab order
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

std::string ClassName(std::string raw)
{
    if (raw == "#128") return "button";
    if (raw == "#129") return "edit";
    if (raw == "#130") return "static";
    for (char& c : raw) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return raw;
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
        r.Word();   // point size
        r.Word();   // weight
        r.Skip(2);  // italic, character set
        r.Text();   // face name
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
        r.NameOrOrdinal();  // text
        r.Skip(r.Word());   // creation data
        out->controls.push_back(c);
    }
    return true;
}

// A control the code drives, its class, and the style bits the code relies
// on: (style & mask) == want.
struct UsedControl {
    int id;
    const char* cls;
    DWORD mask, want;
};

UsedControl Button(int id) { return {id, "button", 0, 0}; }
// The image buttons draw themselves.
UsedControl OwnerDraw(int id) { return {id, "button", BS_TYPEMASK, BS_OWNERDRAW}; }
// A path is longer than its field: the field scrolls as it is typed.
UsedControl Edit(int id) { return {id, "edit", ES_AUTOHSCROLL, ES_AUTOHSCROLL}; }
// A count of seconds or rows: digits only.
UsedControl NumberEdit(int id) { return {id, "edit", ES_AUTOHSCROLL | ES_NUMBER, ES_AUTOHSCROLL | ES_NUMBER}; }

struct TemplateCase {
    unsigned id;
    std::vector<UsedControl> controls;
    std::vector<int> tabOrder;  // the ids of the WS_TABSTOP controls, in order
};

const std::vector<TemplateCase>& TemplateCases()
{
    static const std::vector<TemplateCase> cases = {
        {IDD_ABOUT,
         {Button(IDOK), Button(IDC_JOB_EXAMPLE)},
         {IDOK, IDC_JOB_EXAMPLE}},
        {IDD_WATCH_MAIN,
         {OwnerDraw(IDOK), OwnerDraw(IDC_SETTINGS), OwnerDraw(IDC_SHOW_LOGFILE), OwnerDraw(IDC_LOGO),
          {IDC_JOB_LIST, "syslistview32", LVS_TYPEMASK, LVS_REPORT},
          // Its caption tells a missing watch directory.
          {IDC_JOB_FRAME, "button", BS_TYPEMASK, BS_GROUPBOX}},
         {IDOK, IDC_JOB_LIST, IDC_SETTINGS, IDC_SHOW_LOGFILE, IDC_LOGO}},
        {IDD_SETTINGS,
         {Button(IDOK), Button(IDCANCEL), Edit(IDC_WATCH_DIR), Edit(IDC_WATCH_FILE), Edit(IDC_DONE_DIR),
          Edit(IDC_ERROR_DIR), NumberEdit(IDC_WATCH_TIMEOUT), NumberEdit(IDC_SHOW_MAX_ITEMS)},
         {IDOK, IDCANCEL, IDC_WATCH_DIR, IDC_WATCH_FILE, IDC_DONE_DIR, IDC_ERROR_DIR, IDC_WATCH_TIMEOUT,
          IDC_SHOW_MAX_ITEMS}},
    };
    return cases;
}

// IDC_STATIC of the templates: the id of the controls the code never asks for.
constexpr int kStaticId = -1;

// GetDlgItem finds the first control of an id: a second one would never be
// driven.
TEST(Resources, ControlIdsAreUniquePerTemplate)
{
    for (const TemplateCase& c : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(c.id));
        Template got;
        ASSERT_TRUE(ReadTemplate(c.id, &got));
        std::set<int> seen;
        for (const Control& control : got.controls) {
            if (control.id == kStaticId) continue;
            EXPECT_TRUE(seen.insert(control.id).second) << "id " << control.id;
        }
    }
}

TEST(Resources, EveryControlTheCodeUsesIsInItsTemplate)
{
    for (const TemplateCase& c : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(c.id));
        Template got;
        ASSERT_TRUE(ReadTemplate(c.id, &got));
        for (const UsedControl& want : c.controls) {
            SCOPED_TRACE("control " + std::to_string(want.id));
            const Control* found = nullptr;
            for (const Control& control : got.controls) {
                if (control.id == want.id) found = &control;
            }
            ASSERT_NE(nullptr, found);
            EXPECT_EQ(want.cls, found->cls);
            EXPECT_EQ(want.want, found->style & want.mask) << std::hex << found->style;
        }
    }
}

// A control beyond the client area is cut off or not seen at all.
TEST(Resources, ControlsLieInsideTheirDialog)
{
    for (const TemplateCase& c : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(c.id));
        Template got;
        ASSERT_TRUE(ReadTemplate(c.id, &got));
        for (size_t i = 0; i < got.controls.size(); ++i) {
            const Control& control = got.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(control.id));
            EXPECT_GE(control.x, 0);
            EXPECT_GE(control.y, 0);
            EXPECT_LE(control.x + control.cx, got.cx);
            EXPECT_LE(control.y + control.cy, got.cy);
        }
    }
}

TEST(Resources, TabOrderIsTheDesigns)
{
    for (const TemplateCase& c : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(c.id));
        Template got;
        ASSERT_TRUE(ReadTemplate(c.id, &got));
        std::vector<int> order;
        for (const Control& control : got.controls) {
            if (control.style & WS_TABSTOP) order.push_back(control.id);
        }
        EXPECT_EQ(c.tabOrder, order);
    }
}

// With no default push button the Enter key is sent as IDOK, as the Exit
// button is; a default push button would take the Enter key instead.
TEST(Resources, MainWindowHasNoDefaultPushButton)
{
    Template got;
    ASSERT_TRUE(ReadTemplate(IDD_WATCH_MAIN, &got));
    for (const Control& control : got.controls) {
        if (control.cls != "button") continue;
        EXPECT_NE(static_cast<DWORD>(BS_DEFPUSHBUTTON), control.style & BS_TYPEMASK) << control.id;
    }
}

TEST(Resources, MainWindowIsATaskbarWindowWithSystemMenuAndTitle)
{
    Template got;
    ASSERT_TRUE(ReadTemplate(IDD_WATCH_MAIN, &got));
    EXPECT_TRUE(got.style & WS_SYSMENU);         // it holds the About entry
    EXPECT_TRUE(got.style & WS_MINIMIZEBOX);     // the watchdog runs out of the way
    EXPECT_TRUE(got.exStyle & WS_EX_APPWINDOW);  // and keeps its taskbar button
    // The title from the window's creation on, not only once OnInitDialog
    // sets it: a second start looks for it.
    EXPECT_EQ(LoadText(IDS_MAIN_TITLE), got.caption);
}

// The templates build real windows: every control the code uses is created,
// the job list as a list view, the logo as a static bitmap of the logo's own size.
TEST(Resources, DialogTemplatesCreateWindows)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    const DLGPROC proc = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    for (const TemplateCase& c : TemplateCases()) {
        SCOPED_TRACE("template " + std::to_string(c.id));
        HWND dlg = CreateDialogParamA(Module(), MAKEINTRESOURCEA(c.id), nullptr, proc, 0);
        ASSERT_NE(nullptr, dlg);
        for (const UsedControl& control : c.controls) {
            EXPECT_NE(nullptr, GetDlgItem(dlg, control.id)) << control.id;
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

// Each icon holds art at every size the main window loads it at, for
// every dialog font from 96 DPI to three times that (13 to 39 pixels
// high), so that no image is ever stretched from another size; every image
// it holds loads at its own size.
TEST(Resources, IconsHoldEverySizeTheProgramLoads)
{
    std::set<int> status, exit, button;
    for (int height = 13; height <= 39; ++height) {
        const MainWindowSizes sizes = MainWindowSizesFor({MulDiv(6, height, 13), height}, 745, 17);
        status.insert(sizes.statusImage);
        exit.insert(sizes.exitIcon);
        button.insert(sizes.buttonIcon);
    }
    const struct {
        unsigned id;
        std::set<int> loaded;
    } cases[] = {
        {IDI_APP, {16, 32}},  // the window's small and big icon
        {IDI_STATUS_ERROR, status},
        {IDI_STATUS_DONE, status},
        {IDI_EXIT, exit},
        {IDI_SHOW_LOG, button},
        {IDI_SETTINGS, button},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("icon " + std::to_string(c.id));
        const std::set<int> held = GroupSizes(c.id);
        for (int size : c.loaded) EXPECT_TRUE(held.count(size)) << size;
        for (int size : held) {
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

// The value of one StringFileInfo entry: the key, its zero, the padding to
// a 32-bit boundary, then the value.
std::wstring VersionString(const ResourceBytes& res, const wchar_t* key)
{
    const std::wstring text(reinterpret_cast<const wchar_t*>(res.data), res.size / 2);
    std::wstring keyWithZero(key);
    keyWithZero += L'\0';
    size_t at = text.find(keyWithZero);
    if (at == std::wstring::npos) return L"(missing)";
    at += keyWithZero.size();
    if (at % 2) ++at;
    return text.substr(at, text.find(L'\0', at) - at);
}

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

    // What the file's properties and the release show.
    EXPECT_EQ(L"Kelbrin Alarm Watchdir", VersionString(res, L"ProductName"));
    EXPECT_EQ(L"1.6", VersionString(res, L"ProductVersion"));
    EXPECT_EQ(L"drosmel.exe", VersionString(res, L"OriginalFilename"));
    EXPECT_EQ(L"Copyright (C) 2026 Kelbrin", VersionString(res, L"LegalCopyright"));
}

// asInvoker: without it Windows gives a 32-bit program file and registry
// virtualisation, and a standard user's settings would go silently to a
// copy of their own instead of failing with a message.
TEST(Resources, ManifestAsksForCommonControlsSixDpiAwarenessAndTheInvokersRights)
{
    const std::string text = ManifestOf(Module());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(std::string::npos, text.find("Microsoft.Windows.Common-Controls"));
    EXPECT_NE(std::string::npos, text.find("version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, text.find("<dpiAware"));
    EXPECT_EQ("asInvoker", ManifestAttribute(text, "requestedExecutionLevel", "level"));
    EXPECT_EQ("false", ManifestAttribute(text, "requestedExecutionLevel", "uiAccess"));
}

}  // namespace
