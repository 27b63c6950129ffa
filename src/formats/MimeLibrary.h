#pragma once

// Starts the MIME library. main() makes one before any MimeMessage is used;
// tests make their own. The first one in the process starts the library and it
// stays up until the process ends: the library cannot be started again once
// shut down (its tables stay gone), and a process may hold several in turn (one
// test after another, one application after another).
class MimeLibrary
{
public:
    MimeLibrary();

    MimeLibrary(const MimeLibrary &) = delete;
    MimeLibrary &operator=(const MimeLibrary &) = delete;
};
