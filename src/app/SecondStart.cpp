#include "app/SecondStart.h"

#include "platform/UrlIntake.h"

#include <QDir>

bool SecondStart::handOver(const UrlIntake &intake, const QString &url, const QString &dataFolder, const Tell &tell)
{
    if (intake.handOver(url))
        return true;
    const QString unsent = url.isEmpty() ? QString()
                                         : QStringLiteral(" The mail address %1 was not taken; open it again "
                                                          "once Quillon runs.")
                                               .arg(url);
    tell(QStringLiteral("Quillon Is Already Running"),
         QStringLiteral("Another copy of Quillon is running on the data folder %1, but it does not answer, so this "
                        "one cannot open. Switch to the other copy's window, or close it (or wait until it has "
                        "finished closing), then start Quillon again.%2")
             .arg(QDir::toNativeSeparators(dataFolder), unsent));
    return false;
}
