/*
 * Finds the Qt part of the program on disk and returns its entry function. The program's own
 * folder gives two candidate paths, tried in order, and the first that exists settles the result:
 * a file that is there but fails to load ends the search. A null return comes with `error` filled
 * in; success leaves it untouched.
 */
#include "ModuleLoader.h"

#include "DatabaseFile.h"

#include <dlfcn.h>
#include <string>

namespace {

// `relative` ('../libexec/morvane') from `folder` (absolute, with a trailing
// '/'), with a trailing '/'. The folder of /proc/self/exe holds no link, so
// each '..' is the folder above.
std::string folderFrom(std::string folder, std::string relative)
{
    // Each pass drops the trailing '/' and then the last name: '/opt/m/bin/' with
    // '../libexec/morvane' leaves '/opt/m/' and 'libexec/morvane', so the result is
    // '/opt/m/libexec/morvane/'.
    while (relative.compare(0, 3, "../") == 0 || relative == "..") {
        folder.pop_back();
        const size_t slash = folder.rfind('/');
        folder.erase(slash == std::string::npos ? 0 : slash + 1);
        relative.erase(0, relative.size() > 2 ? 3 : 2);
    }
    if (folder.empty()) {
        folder = "/";
    }
    if (!relative.empty() && relative.back() != '/') {
        relative += '/';
    }
    return folder + relative;
}

} // namespace

ZoltrunMainFunction LoadZoltrunModule(std::string& error)
{
    const auto folder = ProgramFolderBytes();
    if (!folder) {
        error = "не удалось определить папку программы (/proc/self/exe), в которой лежит её часть с окном "
                "напоминания";
        return nullptr;
    }
    const std::string beside = *folder + kZoltrunModuleFile;
    const std::string installed = folderFrom(*folder, ZOLTRUN_MODULE_FROM_BINDIR) + kZoltrunModuleFile;
    for (const std::string& path : {beside, installed}) {
        if (!PathExists(path)) {
            continue;
        }
        // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
        // call.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        const char* failure = handle ? nullptr : ::dlerror();
        auto* main = handle ? reinterpret_cast<ZoltrunMainFunction>(::dlsym(handle, kZoltrunMainSymbol)) : nullptr;
        if (handle && !main) {
            failure = ::dlerror();
        }
        if (!main) {
            error = "не удалось загрузить часть программы с окном напоминания «" + path +
                    "»: " + (failure ? failure : "причина неизвестна");
            return nullptr;
        }
        // The handle stays open, because closing it could unmap the code `main` points to.
        return main;
    }
    error = "нет части программы с окном напоминания: ни «" + beside + "», ни «" + installed +
            "». Установите программу заново или положите этот файл рядом с ней";
    return nullptr;
}
