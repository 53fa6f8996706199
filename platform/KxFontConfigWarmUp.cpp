#include "platform/KxFontConfigWarmUp.h"

#include <dlfcn.h>

namespace {

// Runs on the warm-up thread only.
void readFontConfiguration()
{
    // Loaded by name: the program does not link fontconfig itself; Qt's
    // platform plugin does, and then finds this copy already loaded.
    void* library = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!library)
        return;
    using Init = int (*)();
    if (auto init = reinterpret_cast<Init>(dlsym(library, "FcInit")))
        init();
}

} // namespace

KxFontConfigWarmUp::KxFontConfigWarmUp() : m_thread(readFontConfiguration) {}

KxFontConfigWarmUp::~KxFontConfigWarmUp()
{
    wait();
}

void KxFontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
