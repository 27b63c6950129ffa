#pragma once

#include "screens/web/SocialPostServices.h"
#include "ui/TableViewController.h"

// The list "Facebook" / "Twitter" of the home menu's Social Media entry: a
// row opens its post screen once the service is set up in the social media
// settings, and otherwise says so.
class SocialMediaTopLevelVC : public TableViewController
{
    Q_OBJECT

public:
    explicit SocialMediaTopLevelVC(SocialPostServices services, QWidget *parent = nullptr);

    // The post screen of that mode, pushed; or the set-up alert.
    static void openPost(const SocialPostServices &services, int mode, NavigationController *navigation,
                         QWidget *alertContext);

    void loadView() override;
    int numberOfSections(TableView *table) override;
    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRow(TableView *table, const IndexPath &indexPath) override;
    void didSelectRow(TableView *table, const IndexPath &indexPath) override;

private:
    SocialPostServices m_services;
};
