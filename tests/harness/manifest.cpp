/*
 * Takes a module's embedded manifest as text and picks attribute values out of it by plain string
 * search, without an XML parser. Both functions return an empty string when nothing is found.
 */
#include "tests/harness/manifest.h"

namespace testenv {

std::string ManifestOf(HMODULE module)
{
    // CREATEPROCESS_MANIFEST_RESOURCE_ID of type RT_MANIFEST.
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module, found);
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    // Resource bytes carry no terminator, so the length comes from SizeofResource.
    return bytes ? std::string(bytes, SizeofResource(module, found)) : std::string();
}

std::string ManifestAttribute(const std::string& manifest, const std::string& element, const std::string& attribute)
{
    const size_t start = manifest.find("<" + element);
    if (start == std::string::npos) return {};
    const size_t end = manifest.find('>', start);
    const std::string tag = manifest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The leading space keeps "name" from matching the end of a longer attribute such as
    // "typename"; the value must stand in double quotes.
    const std::string key = " " + attribute + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string::npos) return {};
    const size_t value = at + key.size();
    const size_t close = tag.find('"', value);
    return close == std::string::npos ? std::string() : tag.substr(value, close - value);
}

}  // namespace testenv
