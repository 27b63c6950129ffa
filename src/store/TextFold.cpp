/*
 * Folds text for case- and accent-insensitive matching. It applies NFKD decomposition, drops
 * nonspacing and enclosing marks, then case-folds, so "É" becomes "E" plus a combining acute, then
 * "E", then "e". registerFunction exposes this to SQLite as qp_fold, with a byte-level shortcut
 * for pure ASCII.
 */
#include "TextFold.h"

#include <QByteArray>

#include <sqlite3.h>

namespace TextFold {

QString fold(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        char32_t code = c.unicode();
        // The category is judged on the whole code point, so both halves of a surrogate pair are
        // kept or dropped together.
        const bool pair = c.isHighSurrogate() && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate();
        if (pair)
            code = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
        const QChar::Category category = QChar::category(code);
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing) {
            kept.append(c);
            if (pair)
                kept.append(decomposed.at(i + 1));
        }
        if (pair)
            ++i;
    }
    return kept.toCaseFolded();
}

namespace {

void foldFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    // NULL in gives NULL out.
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const int length = sqlite3_value_bytes(arguments[0]);
    // A null pointer for a non-NULL value means SQLite ran out of memory while converting it.
    if (text == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    bool ascii = true;
    // Any byte of 0x80 or above marks non-ASCII UTF-8.
    for (int i = 0; i < length && ascii; ++i)
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        // Most text is ASCII; its fold is its lower case, without a detour
        // through QString.
        auto *lower = static_cast<char *>(sqlite3_malloc(length + 1));
        if (lower == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
        for (int i = 0; i < length; ++i)
            lower[i] = (text[i] >= 'A' && text[i] <= 'Z') ? char(text[i] + ('a' - 'A')) : text[i];
        lower[length] = '\0';
        // sqlite3_free lets SQLite release the buffer itself.
        sqlite3_result_text(context, lower, length, sqlite3_free);
        return;
    }
    const QByteArray folded = fold(QString::fromUtf8(text, length)).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, since folded is destroyed on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

bool registerFunction(sqlite3 *db)
{
    // Registering it as deterministic lets SQLite use it in indexes and index expressions. A null
    // db returns false.
    return db != nullptr
        && sqlite3_create_function_v2(db, "qp_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      foldFunction, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace TextFold
