#include "AlertModule.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

// The bytes of the module, put into the program by AlertBlob.S.
extern "C" const char zoltrun_alert_module[];
extern "C" const char zoltrun_alert_module_end[];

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

void* openModule(const QByteArray& path, QString& error)
{
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QString::fromLocal8Bit(::dlerror());
    }
    return handle;
}

} // namespace

ZoltrunShowFunction LoadAlertModule(QString& error)
{
    const char* data = zoltrun_alert_module;
    const size_t size = size_t(zoltrun_alert_module_end - zoltrun_alert_module);
    void* handle = nullptr;
    // In memory first: nothing is written to disk, nothing is left behind.
    const int memory = ::memfd_create("Zoltrun-alert", MFD_CLOEXEC);
    if (memory >= 0) {
        if (writeAll(memory, data, size)) {
            handle = openModule("/proc/self/fd/" + QByteArray::number(memory), error);
        }
        ::close(memory);
    }
    if (!handle) {
        // Where memory files may not hold code: a file of our own, removed
        // as soon as it is loaded.
        QByteArray path = QFile::encodeName(QDir::tempPath()) + "/Zoltrun-alert-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) {
            const bool written = writeAll(fd, data, size);
            ::close(fd);
            if (written) {
                handle = openModule(path, error);
            }
            ::unlink(path.constData());
        }
    }
    if (!handle) {
        return nullptr;
    }
    auto* show = reinterpret_cast<ZoltrunShowFunction>(::dlsym(handle, kZoltrunShowSymbol));
    if (!show) {
        error = QString::fromLocal8Bit(::dlerror());
    }
    return show;
}
