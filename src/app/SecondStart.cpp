/*
 * Both sides of the one-copy-per-data-folder rule. The starting copy offers its URL through
 * UrlIntake. If the running copy does not take it, the starting copy builds an explanation naming
 * the folder and any untaken address and passes it to the caller's tell callback. The running copy
 * wires the intake's signals to the delegate and the delegate's closing signal back to the intake,
 * so later starts learn why it will not open.
 */
#include "app/SecondStart.h"

#include "app/AppDelegate_iPhone.h"
#include "platform/UrlIntake.h"

#include <QDir>

bool SecondStart::handOver(const UrlIntake &intake, const QString &url, const QString &dataFolder, const Tell &tell)
{
    const UrlIntake::HandOver handedOver = intake.handOver(url);
    // Taken means the other copy has the URL and has come forward, so nothing is told.
    if (handedOver.outcome == UrlIntake::HandOver::Outcome::Taken)
        return true;
    const QString folder = QDir::toNativeSeparators(dataFolder);
    // An empty url adds nothing to the message. Otherwise this sentence is appended as the last
    // placeholder of either text.
    const QString unsent = url.isEmpty() ? QString()
                                         : QStringLiteral(" The mail address %1 was not taken; open it again "
                                                          "once Quillon runs.")
                                               .arg(url);
    // A closing copy supplies its reason, which is quoted inside the text.
    if (handedOver.outcome == UrlIntake::HandOver::Outcome::Closing) {
        tell(QStringLiteral("Quillon Is Closing"),
             QStringLiteral("The copy of Quillon running on the data folder %1 is closing: %2 This one cannot open "
                            "until it has closed; then start Quillon again.%3")
                 .arg(folder, handedOver.closingReason, unsent));
        return false;
    }
    // Any outcome other than Taken or Closing lands here and is reported as a copy that does not
    // answer.
    tell(QStringLiteral("Quillon Is Already Running"),
         QStringLiteral("Another copy of Quillon is running on the data folder %1, but it does not answer, so this "
                        "one cannot open. Switch to the other copy's window, or close it (or wait until it has "
                        "finished closing), then start Quillon again.%2")
             .arg(folder, unsent));
    return false;
}

void SecondStart::serve(UrlIntake &intake, AppDelegate_iPhone &delegate)
{
    QObject::connect(&intake, &UrlIntake::activationRequested, &delegate, &AppDelegate_iPhone::bringToFront);
    QObject::connect(&intake, &UrlIntake::urlReceived, &delegate, &AppDelegate_iPhone::openMailUrl);
    // Each new closing reason is handed to the intake, which gives it to later starts.
    QObject::connect(&delegate, &AppDelegate_iPhone::closing, &intake, &UrlIntake::setClosing);
}
