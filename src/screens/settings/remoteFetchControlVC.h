#pragma once

#include "ui/ViewController.h"

class Switch;
class TextField;
class UserDefaults;

// The options of the relay's fetch of the remote mailboxes: on or off, its
// asynchronous and debug flags, and its number (0 to 255). Every change is
// stored at once; there is no Save.
class remoteFetchControlVC : public ViewController
{
    Q_OBJECT

public:
    explicit remoteFetchControlVC(UserDefaults &defaults, QWidget *parent = nullptr);

    Switch *remoteFetchEnabled() const { return m_remoteFetchEnabled; }
    Switch *asyncMode() const { return m_asyncMode; }
    Switch *debugInfo() const { return m_debugInfo; }
    TextField *numberToFetch() const { return m_numberToFetch; }

    // Stores the state of the switch whose tag the sender carries.
    void switchDidChange(Switch *sender);
    void done();

    void loadView() override;
    void viewDidLoad() override;

protected:
    // Its way out is Done, on the right: Escape closes the screen as Done does.
    bool escapePressed() override;

private:
    Switch *addSwitch(const QString &objectName, const QString &label, int tag);

    UserDefaults &m_defaults;
    Switch *m_remoteFetchEnabled = nullptr;
    Switch *m_asyncMode = nullptr;
    Switch *m_debugInfo = nullptr;
    TextField *m_numberToFetch = nullptr;
    class QFormLayout *m_form = nullptr;
};
