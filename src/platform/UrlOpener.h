#pragma once

#include <QUrl>

// Hands URLs to other applications, and says whether one is there to take them.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual bool canOpen(const QUrl &url) const = 0;
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's handlers: a scheme can be opened when a handler is registered for it.
class SystemUrlOpener : public UrlOpener
{
public:
    bool canOpen(const QUrl &url) const override;
    bool open(const QUrl &url) override;
};
