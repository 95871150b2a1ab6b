// A program's manifest, as Windows reads it from the program file: the text
// of its RT_MANIFEST resource 1, and the attributes of its elements, which
// the resources test and the release check both look at.
#pragma once
#include <windows.h>

#include <string>

namespace testenv {

// The manifest resource of `module` (a loaded program or one mapped as a
// data file); empty when it has none.
std::string ManifestOf(HMODULE module);

// The value of `attribute` in the first `<element ...>` of the manifest;
// empty when either is missing.
std::string ManifestAttribute(const std::string& manifest, const std::string& element, const std::string& attribute);

}  // namespace testenv
