#pragma once
#include "ZoltrunModule.h"

#include <string>

// The part of Zoltrun that runs on Qt, which the program carries inside
// itself (so that it stays one file that can be copied anywhere) and loads
// only when it needs it. Nothing when it cannot be loaded; `error` then says why.
ZoltrunMainFunction LoadZoltrunModule(std::string& error);
