#pragma once

#include "platform/Dispatch.h"
#include "ui/ViewController.h"

#include <QPointer>
#include <QTimer>

#include <functional>

class LocationProvider;
class PositionFields;
class QPlainTextEdit;
class QPushButton;
class SegmentedControl;
class TextField;
class UserDefaults;
class myLocationTextField;
struct PositionFix;

// Asks for the device's position when a forecast for "Current Location" is
// wanted and none is known: the user types it, or locates the device. Continue
// stores it as "lastKnownLatitude" / "lastKnownLongitude" and lets the
// download go on; it is offered only for a valid latitude and longitude, so
// the request never carries a made-up position. The position source runs only
// while a search runs and never outlives the screen; a search that has no
// accepted fix after searchTimeout gives up and says so, leaving the fields
// to type in.
class findLocationVC : public ViewController
{
    Q_OBJECT

public:
    static constexpr double desiredAccuracyMetres = 3000;
    static constexpr double acceptedAccuracyMetres = 500;
    static constexpr qint64 acceptedAgeSeconds = 300;
    // Seconds, scaled by the timing.
    static constexpr double searchTimeout = 120;

    findLocationVC(UserDefaults &defaults, LocationProvider *locator, Timing timing, std::function<void()> onContinue,
                   std::function<void()> onExit, QWidget *parent = nullptr);
    ~findLocationVC() override;

    QPlainTextEdit *searchResultView() const { return m_searchResultView; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *continueButton() const { return m_continueButton; }
    PositionFields *position() const { return m_position; }
    myLocationTextField *latitudeField() const;
    myLocationTextField *longitudeField() const;
    SegmentedControl *latitudeTypeControl() const;
    SegmentedControl *longitudeTypeControl() const;

    void useGPS();
    void continueWithPosition();
    void exitView();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

protected:
    // Escape leaves as Exit does.
    bool escapePressed() override;

private:
    void positionUpdate(const PositionFix &fix);
    void positionFailed();
    void searchTimedOut();
    // The search is over without a position: the message, and GPS may be tried again.
    void giveUp(const QString &message);
    void stopSearch();
    bool canContinue() const;
    void updateContinue();
    void setLog(const QString &text);

    UserDefaults &m_defaults;
    LocationProvider *m_locator;
    Timing m_timing;
    QTimer m_searchTimer;
    std::function<void()> m_onContinue;
    std::function<void()> m_onExit;
    bool m_searching = false;

    QPlainTextEdit *m_searchResultView = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    QPushButton *m_continueButton = nullptr;
    PositionFields *m_position = nullptr;
};
