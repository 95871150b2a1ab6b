// Other names of one folder, as the tests make them. A symbolic link and a
// second drive letter are made on the host's side: Wine shows a host link
// as a folder, and each link in its prefix's dosdevices folder as a drive
// (its subst.exe defines a drive that its file calls do not see). The 8.3
// short name is asked of the platform.
#pragma once
#include <string>

#include "tests/harness/test_env.h"

namespace testenv {

// A symbolic link `link` to the folder `target`, both paths of this drive
// from its root; made on the host and removed there when the holder goes
// (under Wine no Windows call removes it, and a tree's removal would empty
// the target through it).
class FolderLink {
public:
    FolderLink(const std::string& link, const std::string& target);
    ~FolderLink();
    FolderLink(const FolderLink&) = delete;
    FolderLink& operator=(const FolderLink&) = delete;
    bool made() const { return m_made; }

private:
    std::string m_link;
    bool m_made = false;
};

// A second drive letter for this drive's folder, as subst or a share mapped
// to it gives one; removed when the holder goes.
class SecondDriveLetter {
public:
    SecondDriveLetter();
    ~SecondDriveLetter();
    SecondDriveLetter(const SecondDriveLetter&) = delete;
    SecondDriveLetter& operator=(const SecondDriveLetter&) = delete;
    // "Y:"; empty when none could be made.
    const std::string& letter() const { return m_letter; }

private:
    std::string m_letter;
};

// The 8.3 short form of an existing path; empty when the platform gives
// none but the path itself.
std::string ShortPath(const std::string& path);

// The other names the suites try for the watch directory \lum\start and
// the folder \lum\startlongname (made here): the latter's 8.3 short name,
// a link \lum\link to the former, a second drive letter for the drive.
// Fails the test when one cannot be made.
struct FolderAliases {
    FolderAliases();
    std::string shortName;   // of \lum\startlongname
    FolderLink link;         // \lum\link, to \lum\start
    SecondDriveLetter second;
};

}  // namespace testenv
