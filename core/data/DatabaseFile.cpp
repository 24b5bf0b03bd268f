/*
 * Picks the database file from raw path bytes, looking at the file system only through lstat and
 * the executable's link. FindDatabaseFile tries its sources in a fixed order and stops at the
 * first that answers: the argument, the environment variable, the executable's folder, then the
 * user's data folder. Nothing is created or opened here.
 */
#include "DatabaseFile.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// `path` made absolute against the working folder, byte for byte.
std::string absolute(const std::string& path)
{
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    char cwd[PATH_MAX + 1];
    if (!::getcwd(cwd, sizeof cwd)) {
        return path;
    }
    std::string folder(cwd);
    // getcwd gives "/" for the root folder, so the separator is added only when missing: "/" and
    // "a.mdb" make "/a.mdb".
    return folder.back() == '/' ? folder + path : folder + '/' + path;
}

// $XDG_DATA_HOME, or ~/.local/share; a relative XDG_DATA_HOME is ignored, as
// the Base Directory rules say.
std::string dataHome()
{
    const std::string xdg = environment("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') {
        return xdg;
    }
    std::string home = environment("HOME");
    // An unset, empty or relative HOME falls back to the home folder in the user's passwd entry.
    if (home.empty() || home.front() != '/') {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            home = pw->pw_dir;
        }
    }
    return home + "/.local/share";
}

} // namespace

bool PathExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> ProgramFolderBytes()
{
    char exe[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe);
    // readlink adds no terminating zero and cuts a long path without an error, so a filled buffer
    // counts as failure and the string below is built from the length.
    if (length <= 0 || size_t(length) >= sizeof exe) {
        return std::nullopt;
    }
    const std::string path(exe, size_t(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return std::nullopt;
    }
    return path.substr(0, slash + 1);
}

std::optional<DatabaseFile> FindDatabaseFile(const std::string& given)
{
    if (!given.empty()) {
        return DatabaseFile{DatabaseMode::Given, absolute(given)};
    }
    if (const std::string named = environment(kDatabaseEnvironment); !named.empty()) {
        return DatabaseFile{DatabaseMode::Given, absolute(named)};
    }
    const auto folder = ProgramFolderBytes();
    if (!folder) {
        return std::nullopt;
    }
    const std::string beside = *folder + "base.mdb";
    // The marker alone selects portable mode, so the returned path may name a file that does not
    // exist.
    if (PathExists(beside) || PathExists(*folder + kPortableMarker)) {
        return DatabaseFile{DatabaseMode::Portable, beside};
    }
    return DatabaseFile{DatabaseMode::Installed, dataHome() + "/morvane/base.mdb"};
}
