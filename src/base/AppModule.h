#pragma once

#include <QStringList>

namespace pellora::AppModule {

// Parts of the app built as modules of their own (libpellora-*.so), opened the first time they
// are used, so that a start does not load and relocate the libraries they bring with them.

// Where the app's modules are looked for, in order: beside this process's executable (where the
// app is built and installed with them), then where the build wrote them (for a test or a
// benchmark, whose binary lies elsewhere in the build).
QStringList places();

// The function `entry` of the module file `file`, from the first of `folders` whose copy opens
// and has it; the module stays open for the rest of the run. None when no folder has it.
void* entry(const QStringList& folders, const char* file, const char* entry);

} // namespace pellora::AppModule
