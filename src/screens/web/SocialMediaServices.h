#pragma once

class QNetworkAccessManager;
class SecretStore;
class UrlOpener;
class UserDefaults;

// What the social media settings screen is handed by whoever opens it (the
// settings root). The application owns every one of them for as long as it
// runs.
struct SocialMediaServices
{
    UserDefaults &defaults;
    SecretStore &secrets;
    // The authorize page and the service's mobile page open in the browser.
    UrlOpener &urlOpener;
    // The OAuth requests; none: the screen makes its own.
    QNetworkAccessManager *network = nullptr;
    bool isTablet = false;
};
