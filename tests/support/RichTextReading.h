#pragma once

#include <QRegularExpression>
#include <QString>
#include <QTextDocument>

// The plain text the rich-text engine reads from HTML, the reference that
// HtmlText::toPlainText is held to. Two differences are left out of it because
// they are intended: an image stands in the engine's text as an object
// replacement character (U+FFFC), which is no text to search; and the engine
// keeps some blanks at the end of a line and drops others, where none shows.
// Trimmed, as the message's plain text is stored. Needs a QGuiApplication.
inline QString richTextEngineText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    static const QRegularExpression blanksAtLineEnd(QStringLiteral("[ \\t]+(?=\\n)"));
    return document.toPlainText().remove(QChar::ObjectReplacementCharacter).remove(blanksAtLineEnd).trimmed();
}
