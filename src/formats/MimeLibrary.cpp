#include "MimeLibrary.h"

#include <gmime/gmime.h>

// g_mime_init and g_mime_shutdown count their calls, so nested instances
// (a test inside an application, two tests in one process) are fine.
MimeLibrary::MimeLibrary()
{
    g_mime_init();
}

MimeLibrary::~MimeLibrary()
{
    g_mime_shutdown();
}
