/*
 * Makes further names for folders by running ln and rm on the host, with a condition for RunOnHost
 * that tells when the effect shows on this side. The holders take their link or letter in the
 * constructor and remove it in the destructor if they got it. Without a host drive, or without a
 * prefix for the letter, they make nothing and say so through made() or an empty letter().
 */
#include "tests/harness/folder_alias.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>

#include "tests/harness/test_env.h"

namespace testenv {

namespace {

std::string Environment(const char* name)
{
    char value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? value : "";
}

// Where the prefix keeps its drive letters, on the host.
std::string DosDevices()
{
    const std::string prefix = Environment("WINEPREFIX");
    return prefix.empty() ? "" : prefix + "/dosdevices";
}

const char kLetterFile[] = "\\second-letter";

}  // namespace

FolderLink::FolderLink(const std::string& link, const std::string& target) : m_link(link)
{
    if (HostDrive().empty()) return;
    m_made = RunOnHost("Z:\\bin\\ln -s " + HostPath(target) + " " + HostPath(link),
                       [&] { return IsDirectory(link); });
}

FolderLink::~FolderLink()
{
    if (m_made) RunOnHost("Z:\\bin\\rm -f " + HostPath(m_link), [&] { return !Exists(m_link); });
}

// The first free letter from the end of the alphabet, taken with ln -sn,
// which fails on a letter already mapped; the shell tells the letter in a
// file on this drive.
SecondDriveLetter::SecondDriveLetter()
{
    const std::string devices = DosDevices();
    if (HostDrive().empty() || devices.empty()) return;
    // A file left from before would satisfy the wait below at once and give an old letter.
    RemoveTree(kLetterFile);
    const std::string told = HostPath(kLetterFile);
    // With y taken and x free the file says "x:"; with none free it holds a bare line end, so the
    // wait still finishes. A found letter is written to .new and renamed, so the file is not seen
    // half-written.
    const std::string script = "for l in y x w v u t s r q p o n; do if ln -sn " + HostDrive() + " " + devices +
                               "/$l: 2>/dev/null; then echo $l: >" + told + ".new; mv " + told + ".new " + told +
                               "; exit 0; fi; done; echo >" + told;
    if (!RunOnHost("Z:\\bin\\sh -c \"" + script + "\"", [&] { return Exists(kLetterFile); })) return;
    const std::string letter = ReadFileBytes(kLetterFile).value_or("");
    RemoveTree(kLetterFile);
    // "x:" and a line end pass and are cut to "x:"; the bare line end is too short.
    if (letter.size() < 2 || letter[1] != ':') return;
    m_letter = letter.substr(0, 2);
}

SecondDriveLetter::~SecondDriveLetter()
{
    if (m_letter.empty()) return;
    const std::string root = m_letter + "\\";
    RunOnHost("Z:\\bin\\rm -f " + DosDevices() + "/" + Lower(m_letter), [&] { return !Exists(root); });
}

std::string ShortPath(const std::string& path)
{
    char shortPath[MAX_PATH] = {};
    const DWORD n = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    if (n == 0 || n >= sizeof shortPath || Lower(shortPath) == Lower(path)) return "";
    return shortPath;
}

// The comma operator makes the folder before its short name is asked for, since only an existing
// path has one.
FolderAliases::FolderAliases()
    : shortName((MakeDirs("\\lum\\startlongname"), ShortPath("\\lum\\startlongname"))),
      link("\\lum\\link", "\\lum\\start")
{
    EXPECT_FALSE(shortName.empty()) << "no 8.3 short name for \\lum\\startlongname";
    EXPECT_TRUE(link.made()) << "no link \\lum\\link";
    EXPECT_FALSE(second.letter().empty()) << "no second drive letter";
}

}  // namespace testenv
