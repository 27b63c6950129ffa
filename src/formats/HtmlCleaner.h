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
// However many elements it opens at once, cleaning takes time in proportion
// to its size: the parser reads markup nested too deep as text (Gumbo).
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
    // Schemes, in lower case, that links may use besides "http:", "https:"
    // and "mailto:" (a viewer's own, which it alone resolves).
    QStringList linkSchemes;
};

// How much of a document a page shows: enough to read, little enough for any
// reader to lay out at once.
struct Limits
{
    qsizetype text = 100000;    // characters of text (style sheets count too)
    qsizetype elements = 20000; // elements written
    int tableDepth = 4;         // tables inside this many tables read as their cells' content
    qsizetype pieceText = 3000; // characters of text per piece, about
    qsizetype pieceElements = 1000; // elements per piece, about
};

// A document as a page shows it, in pieces that each read on their own (the
// elements open where one begins are opened again in it, and closed at its
// end), so that a reader can lay out one after another. A reader begins each
// piece on a line of its own, so a piece ends where a line ends anyway: at a
// line break, which the start of the next piece stands for, or after a
// block, once it holds pieceText characters or pieceElements elements
// (inside a table, whose rows would come apart, only as below). Only text or
// markup that runs on for twice as much without such a place is cut where
// it reaches that.
struct Shown
{
    QString styleSheet; // the text of the style sheets kept
    QStringList pieces;
    bool cut = false; // the limits left something out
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

// The cleaned document as a page shows it, written in one pass up to the
// limits.
Shown cleanForShowing(QByteArrayView utf8, const Policy &policy, const Limits &limits);

} // namespace HtmlCleaner
