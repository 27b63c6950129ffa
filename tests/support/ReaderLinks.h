#pragma once

#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

// The anchors and images of an HTML page as Qt's HTML reader sees them, which
// is how the message view reads a page: what a check of "no link leads home"
// must look at, however the HTML spells its links.
struct ReaderLinks
{
    QStringList anchors;
    QStringList images;

    static ReaderLinks of(const QString &html)
    {
        ReaderLinks links;
        QTextDocument document;
        document.setHtml(html);
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isAnchor())
                    links.anchors.append(format.anchorHref());
                if (format.isImageFormat())
                    links.images.append(format.toImageFormat().name());
            }
        }
        return links;
    }
};
