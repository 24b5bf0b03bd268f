#pragma once
#include "ZoltrunAlert.h"

#include <QString>

// The window part, which Zoltrun carries inside itself (so that the program
// stays one file that can be copied anywhere) and loads only when it needs
// it. Nothing when it cannot be loaded; `error` then says why.
ZoltrunShowFunction LoadAlertModule(QString& error);
