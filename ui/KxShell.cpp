/*
 * Keeps one process-wide shell pointer; a shell being destroyed clears it only while it is still
 * the installed one.
 */
#include "ui/KxShell.h"

namespace {

KxShell*& installed()
{
    static KxShell* shell = nullptr;
    return shell;
}

} // namespace

KxShell::~KxShell()
{
    if (installed() == this)
        installed() = nullptr;
}

KxShell* KxShell::current()
{
    return installed();
}

void KxShell::install(KxShell* shell)
{
    installed() = shell;
}
