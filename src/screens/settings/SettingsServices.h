#pragma once

#include "screens/settings/SettingsScreenServices.h"

#include <functional>

class Bundle;
class ViewController;

// What the settings root is handed by the application. Each route makes the
// screen it leads to; a route left empty is not offered.
struct SettingsServices
{
    const Bundle &bundle;
    SettingsScreenServices screens;
    // The account screen, presented modally.
    std::function<ViewController *()> accountScreen;
    // Pushed on phones, in a popover on tablets.
    std::function<ViewController *()> connectionTypeScreen;
    std::function<ViewController *()> serverSettingsScreen;
    std::function<ViewController *()> socialMediaSettingsScreen;
    // Pushed on every device.
    std::function<ViewController *()> weatherSettingsScreen;
};
