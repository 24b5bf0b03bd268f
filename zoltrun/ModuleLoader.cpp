#include "ModuleLoader.h"

#include <cstdlib>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

// The bytes of the module, put into the program by ModuleBlob.cpp.
extern "C" const char zoltrun_module[];
extern "C" const char zoltrun_module_end[];

namespace {

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

void* openModule(const std::string& path, std::string& error)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = ::dlerror();
    }
    return handle;
}

} // namespace

ZoltrunMainFunction LoadZoltrunModule(std::string& error)
{
    const char* data = zoltrun_module;
    const size_t size = size_t(zoltrun_module_end - zoltrun_module);
    void* handle = nullptr;
    // In memory first: nothing is written to disk, nothing is left behind.
    const int memory = ::memfd_create("Zoltrun", MFD_CLOEXEC);
    if (memory >= 0) {
        if (writeAll(memory, data, size)) {
            handle = openModule("/proc/self/fd/" + std::to_string(memory), error);
        }
        ::close(memory);
    }
    if (!handle) {
        // Where memory files may not hold code: a file of our own, removed
        // as soon as it is loaded.
        const char* folder = std::getenv("TMPDIR");
        std::string path = std::string(folder && *folder ? folder : "/tmp") + "/Zoltrun-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) {
            const bool written = writeAll(fd, data, size);
            ::close(fd);
            if (written) {
                handle = openModule(path, error);
            }
            ::unlink(path.c_str());
        }
    }
    if (!handle) {
        return nullptr;
    }
    auto* main = reinterpret_cast<ZoltrunMainFunction>(::dlsym(handle, kZoltrunMainSymbol));
    if (!main) {
        error = ::dlerror();
    }
    return main;
}
