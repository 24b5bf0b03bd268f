#pragma once
// What the directory's in-process benches share.
#include "BenchSupport.h"
#include "Database.h"
#include "frmMain.h"

#include <QCoreApplication>
#include <memory>

// The directory's window, loaded and shown, on a new file `base` of
// `contacts` contacts in the root and nothing else; null when the file
// cannot be made.
inline std::unique_ptr<frmMain> OpenDirectoryOnContacts(const QString& gendemo, const QString& base, int contacts)
{
    if (!GenerateBase(gendemo, base,
                      {"--contacts", QString::number(contacts), "--groups", "0", "--dates", "0", "--tasks", "0"})) {
        return nullptr;
    }
    SetDatabasePathForTesting(base);
    auto window = std::make_unique<frmMain>();
    window->Form_Load();
    window->show();
    QCoreApplication::processEvents();
    return window;
}
