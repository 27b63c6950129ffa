#pragma once

#include <QString>

// Conversions between HTML and plain text for message pages.
namespace HtmlText {

// The text a reader sees in the HTML (scripts and styles dropped, <br> as line
// breaks), as the rich-text engine lays it out. baseFolder resolves relative
// references; nothing is loaded from the network. Needs a QGuiApplication.
QString toPlainText(const QString &html, const QString &baseFolder = {});

// Text made safe to put into HTML: every character that has a named HTML 4
// entity is written as that entity ("&lt;", "&amp;", "&eacute;", "&euro;"),
// every other character above ASCII as a decimal reference ("&#20320;", one
// per code point, also outside the BMP).
QString escape(const QString &text);

// The name of the HTML 4 entity for a code point, or nullptr.
const char *entityName(char32_t codePoint);

} // namespace HtmlText
