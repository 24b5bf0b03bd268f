#pragma once
#include "ZoltrunModule.h"

#include <string>

// The part of Zoltrun that runs on Qt is a file of its own, loaded by its
// path only when the program needs it: beside the program (a portable
// folder, the build's bin/), or where the installed programs keep their
// helpers (libexec/morvane/ beside bin/). Both are found from the program's
// own folder, never through a search path. Nothing when it cannot be
// loaded; `error` then says why, in Russian, with the files looked at.
ZoltrunMainFunction LoadZoltrunModule(std::string& error);

// The file's name.
inline constexpr const char* kZoltrunModuleFile = "zoltrun-qt.so";
