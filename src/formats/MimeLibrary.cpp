#include "MimeLibrary.h"

#include <gmime/gmime.h>

MimeLibrary::MimeLibrary()
{
    // Once per process, whichever thread comes first. Never shut down: the
    // library started again after a shut-down complains on stderr and works
    // on with some of its tables missing.
    [[maybe_unused]] static const bool started = [] {
        g_mime_init();
        return true;
    }();
}
