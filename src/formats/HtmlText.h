#pragma once

#include <QString>

// Conversions between HTML and plain text for message pages.
namespace HtmlText {

// The text a reader sees in the HTML, line by line as the rich-text engine
// lays it out: blocks (paragraphs, list items, table cells, ...) and <br> begin
// lines, blanks collapse outside preformatted text, entities are decoded and
// no-break spaces are plain spaces; the head, scripts, style sheets and images
// give nothing. Parsed as a browser parses HTML, which takes time in the
// square of the elements open at once: message pages, made of cleaned HTML,
// nest little more than a hundred deep. Any thread.
QString toPlainText(const QString &html);

// Text made safe to put into HTML: every character that has a named HTML 4
// entity is written as that entity ("&lt;", "&amp;", "&eacute;", "&euro;"),
// every other character above ASCII as a decimal reference ("&#20320;", one
// per code point, also outside the BMP; a broken surrogate as "&#65533;").
QString escape(const QString &text);

// The name of the HTML 4 entity for a code point, or nullptr.
const char *entityName(char32_t codePoint);

} // namespace HtmlText
