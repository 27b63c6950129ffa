/*
 * Parses the idiom option and gives each idiom a fixed window size.
 */
#include "ui/Idiom.h"

std::optional<Idiom> idiomFromArguments(const QStringList &arguments)
{
    const QString prefix = QStringLiteral("--idiom=");
    // Each --idiom= argument is read in turn, so the last one wins. Any unknown value makes the
    // whole result nullopt.
    std::optional<Idiom> idiom = Idiom::Phone;
    for (const QString &argument : arguments) {
        if (!argument.startsWith(prefix))
            continue;
        const QString value = argument.mid(prefix.size());
        if (value == QLatin1String("phone"))
            idiom = Idiom::Phone;
        else if (value == QLatin1String("tablet"))
            idiom = Idiom::Tablet;
        else
            return std::nullopt;
    }
    return idiom;
}

QSize windowSizeFor(Idiom idiom)
{
    return idiom == Idiom::Tablet ? QSize(1024, 768) : QSize(320, 568);
}
