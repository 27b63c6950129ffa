/*
 * Picks the profile again by the stored number or name, falls back to the first entry, and
 * rebuilds the setting from the chosen profile's entries.
 */
#include "ConnectionProfileSelector.h"

#include "platform/UserDefaults.h"

std::optional<QVariantMap> ConnectionProfileSelector::select(const QVariantMap &current,
                                                             const QVariantList &profiles)
{
    if (profiles.isEmpty())
        return std::nullopt;

    const QString name = UserDefaults::toString(current.value(QStringLiteral("name")));
    const QVariantMap settings = current.value(QStringLiteral("settings")).toMap();
    const qlonglong number = UserDefaults::toInteger(settings.value(QStringLiteral("index")));

    QVariantMap chosen = profiles.first().toMap();
    // The first profile matching by either rule wins, in list order: with stored number 2 and name
    // "Office", whichever of those two comes first is chosen.
    for (const QVariant &item : profiles) {
        const QVariantMap profile = item.toMap();
        const QString profileName = profile.value(QStringLiteral("name")).toString();
        // No stored name (first start) matches no profile by name, so profile
        // 0, direct internet, wins when it is listed.
        if (UserDefaults::toInteger(profile.value(QStringLiteral("index"))) == number
            || (!name.isEmpty() && profileName.compare(name, Qt::CaseInsensitive) == 0)) {
            chosen = profile;
            break;
        }
    }

    QVariantMap result = current;
    result.insert(QStringLiteral("name"), chosen.value(QStringLiteral("name")));
    // A profile with no "entries" key puts an invalid QVariant under "settings".
    result.insert(QStringLiteral("settings"), chosen.value(QStringLiteral("entries")));
    return result;
}
