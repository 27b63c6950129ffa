#pragma once

#include "screens/web/PinLoginVC.h"
#include "screens/web/SocialMediaServices.h"
#include "ui/ViewController.h"

#include <QPointer>

class QNetworkAccessManager;
class QPushButton;
class Switch;
class TextField;

// The social media settings (title "Social Media"): a switch that connects
// Twitter through the OAuth PIN login or disconnects it (the tokens are
// removed), the Facebook post-by-mail address (stored at every keystroke),
// and a button that opens the service's mobile page in the browser.
class SocialMediaSettingsVC : public ViewController
{
    Q_OBJECT

public:
    // The social service's mobile page.
    static const QUrl facebookMobilePage;

    explicit SocialMediaSettingsVC(SocialMediaServices services, QWidget *parent = nullptr);
    ~SocialMediaSettingsVC() override;

    Switch *twitterSwitch() const { return m_twitterSwitch; }
    TextField *facebookEmailField() const { return m_fbemail; }
    PinLoginVC *loginPopup() const { return m_loginPopup; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // The switch's action.
    void clickTwitter();
    void clickGotoFacebook();
    // Sets the switch from code without starting or ending a login.
    void resetTwitterButton(bool on);

private:
    void showLogin();
    void closeLogin();
    void loginFailed(bool wrongPin);

    SocialMediaServices m_services;
    QNetworkAccessManager *m_network = nullptr;
    Switch *m_twitterSwitch = nullptr;
    TextField *m_fbemail = nullptr;
    QPushButton *m_facebookButton = nullptr;
    QPointer<PinLoginVC> m_loginPopup;
};
