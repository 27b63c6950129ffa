#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// HTML from outside made safe to show: parsed the way a browser parses it
// (HTML5 tree construction), reduced to an allow-list of elements, attributes
// and link targets, and written back from that tree with every attribute in
// double quotes and every character that could be read as markup escaped. What
// comes out means the same to any HTML reader, and cleaning it again changes
// nothing.
//
// Kept: text formatting, lists, tables, images, links to web and mail
// addresses, and style sheets without any way to load something. Dropped with
// their content: scripts, frames, plug-ins, forms' controls, embedded SVG and
// MathML, the head's meta, link, base and title. Any other element is left out
// but its content kept. Links may lead to "http:", "https:", "mailto:" and "#"
// targets, images to "http:" and "https:"; relative references only into the
// folders the policy names, because a reader resolves them against a local
// folder. Event handlers and every attribute not on the list go.
//
// Pure functions of their input: safe to call from any thread.
namespace HtmlCleaner {

struct Policy
{
    // Relative references that may stay: those that begin with one of these
    // prefixes (each ending in "/") and go on to name a file below it, with
    // no empty, "." or ".." step (also percent-encoded) and no "\".
    QStringList localFolders;
};

struct Document
{
    QString head; // "<style>" elements only
    QString body; // the content of the body element

    friend bool operator==(const Document &, const Document &) = default;
};

// The cleaned document in its parts.
Document cleanDocument(QByteArrayView utf8, const Policy &policy = {});
Document cleanDocument(const QString &html, const Policy &policy = {});

// The cleaned document as one text: "<html><head>" head "</head><body>" body
// "</body></html>". clean(clean(x)) == clean(x) for every input.
QString clean(QByteArrayView utf8, const Policy &policy = {});
QString clean(const QString &html, const Policy &policy = {});

} // namespace HtmlCleaner
