/*
 * Lists the two posting services in one grouped section and, on a tap, checks that the chosen
 * service is set up before pushing its post screen. openPost is static and takes everything it
 * needs as arguments, so code without this list can open a post screen the same way.
 */
#include "SocialMediaTopLevelVC.h"

#include "screens/web/SocialAccount.h"
#include "screens/web/SocialMediaEntryVC.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/TableViewCell.h"

#include <QLabel>

namespace {

// Row 0 posts to Facebook, row 1 to Twitter.
const QStringList rowTitles{QStringLiteral("Facebook"), QStringLiteral("Twitter")};

} // namespace

SocialMediaTopLevelVC::SocialMediaTopLevelVC(SocialPostServices services, QWidget *parent)
    : TableViewController(TableView::Style::Grouped, parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("SocialMediaTopLevelVC"));
    setTitle(QStringLiteral("Social Media"));
}

void SocialMediaTopLevelVC::loadView()
{
    TableViewController::loadView();
    tableView()->setObjectName(QStringLiteral("socialTable"));
}

int SocialMediaTopLevelVC::numberOfSections(TableView *)
{
    return 1;
}

int SocialMediaTopLevelVC::numberOfRowsInSection(TableView *, int)
{
    return int(rowTitles.size());
}

TableViewCell *SocialMediaTopLevelVC::cellForRow(TableView *, const IndexPath &indexPath)
{
    auto *cell = new TableViewCell(TableViewCell::Style::Default);
    // value() gives an empty title for a row outside the list instead of failing.
    cell->textLabel()->setText(rowTitles.value(indexPath.row));
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void SocialMediaTopLevelVC::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    // Row 0 maps to Facebook and every other row to Twitter.
    const int mode = indexPath.row == 0 ? SocialMediaEntryVC::Facebook : SocialMediaEntryVC::Twitter;
    openPost(m_services, mode, navigationController(), this);
}

void SocialMediaTopLevelVC::openPost(const SocialPostServices &services, int mode, NavigationController *navigation,
                                     QWidget *alertContext)
{
    // Any mode other than Facebook counts as Twitter, here and in the push below.
    const bool facebook = mode == SocialMediaEntryVC::Facebook;
    // Facebook needs only the stored post-by-mail address; Twitter needs the account's stored
    // tokens.
    const bool ready = facebook ? SocialAccount::facebookConfigured(services.defaults)
                                : SocialAccount::twitterConnected(services.defaults, services.secrets);
    if (!ready) {
        const QString message =
            facebook ? QStringLiteral("Please first set up your Facebook email in Social Media settings.")
                     : QStringLiteral("Please first set up your Twitter account in Social Media settings.");
        auto *alert = new AlertView(QStringLiteral("Error"), message, nullptr, QStringLiteral("Ok"));
        alert->show(alertContext);
        return;
    }
    // Without a navigation controller nothing is pushed and no alert is shown.
    if (navigation)
        navigation->pushViewController(
            new SocialMediaEntryVC(services, facebook ? SocialMediaEntryVC::Facebook : SocialMediaEntryVC::Twitter),
            true);
}
