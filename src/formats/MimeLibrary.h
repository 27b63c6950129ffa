#pragma once

// Keeps the MIME library initialised for as long as it lives. main() makes one
// before any MimeMessage is used; tests make their own. Instances nest: the
// library is shut down when the last one goes.
class MimeLibrary
{
public:
    MimeLibrary();
    ~MimeLibrary();

    MimeLibrary(const MimeLibrary &) = delete;
    MimeLibrary &operator=(const MimeLibrary &) = delete;
};
