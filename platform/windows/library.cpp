#include "platform/library.hpp"

#include <windows.h>

#include <cctype>

namespace zirok::platform {

// A bare name is looked for first beside the module this code is linked
// into (the service object's own folder, where the package installs its
// libraries, as POSIX finds them through $ORIGIN), then the system's way.
std::unique_ptr<Library> Library::load(const std::string& nameOrPath, std::string* error) {
    // No "insert the disk" box for a path on a missing drive.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const bool bare = nameOrPath.find_first_of("\\/") == std::string::npos;
    HMODULE handle = nullptr;
    if (bare) {
        const std::string beside =
            moduleFolder(reinterpret_cast<const void*>(&libraryFileName)) + nameOrPath;
        if (GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES)
            handle = LoadLibraryExA(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!handle)
        handle =
            LoadLibraryExA(nameOrPath.c_str(), nullptr, bare ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(previous);
    if (!handle) {
        if (error) *error = "cannot load " + nameOrPath + " (error " + std::to_string(code) + ")";
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle, nameOrPath));
}

Library::~Library() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

// The deliverables' own file names; any other library is base name + ".dll".
std::string libraryFileName(const std::string& baseName) {
    static const char* const kKnown[] = {"COMDLL.DLL", "Quillog.dll", "Zirok.dll", "SvcFiscal.dll",
                                         "SvcCommon.dll"};
    for (const char* known : kKnown) {
        const std::string file = known;
        const std::string stem = file.substr(0, file.find('.'));
        if (stem.size() != baseName.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < stem.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(stem[i])) ==
                               std::tolower(static_cast<unsigned char>(baseName[i]));
        if (same) return file;
    }
    return baseName + ".dll";
}

std::string modulePath(const void* addressInModule) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<const char*>(addressInModule), &module))
        return {};
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::string(path, length);
}

std::string moduleFolder(const void* addressInModule) {
    const std::string path = modulePath(addressInModule);
    if (path.empty()) return {};
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? ".\\" : path.substr(0, slash + 1);
}

}  // namespace zirok::platform
