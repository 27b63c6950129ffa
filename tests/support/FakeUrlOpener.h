#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QSet>
#include <QString>

// Opens nothing; says it can open the schemes it was given, and notes every open.
class FakeUrlOpener : public UrlOpener
{
public:
    explicit FakeUrlOpener(QSet<QString> schemes = {}) : m_schemes(std::move(schemes)) {}

    bool canOpen(const QUrl &url) const override { return m_schemes.contains(url.scheme().toLower()); }
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return canOpen(url);
    }

    QList<QUrl> opened;

private:
    QSet<QString> m_schemes;
};
