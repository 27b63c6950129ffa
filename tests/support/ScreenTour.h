#pragma once

#include "support/LaunchedApp.h"
#include "ui/Idiom.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QFileDialog;
class TableView;

// Every screen a person reaches from the home screen, and the touches that
// reach it. A new screen joins the tour with one line in stops().
//
// Each visit starts the program afresh, in the phone or the tablet layout, on
// a data folder of its own: an account with received mail (one message with
// attachments, one big-mail notice, one moved to the Trash), a folder of the
// user's own, a draft, a message waiting in the Outbox and one sent, a
// contacts file in the documents, an access point profile, the companion
// application, the weather stations set up, and Facebook and Twitter set up;
// a stop may ask for a first run instead, for a stored forecast, or for a
// relay on this machine that knows the account (reached directly, with a
// message waiting), the Outbox then holding too a message above the
// outbound size limit or not. The screen is then reached the way a person
// reaches it and handed over.
class ScreenTour
{
public:
    // AfterUnconfirmedHangUp: the last quit could not see a call's hang-up confirmed.
    enum class World { Everyday, FirstRun, WithForecast, WithRelay, WithRelayAndBigMail, AfterUnconfirmedHangUp };

    // The touches a person makes, for the stops' ways there. Each is false
    // when the control to touch is not on screen.
    class Guide
    {
    public:
        Guide(LaunchedApp &app, Idiom idiom) : m_app(app), m_idiom(idiom) {}
        Idiom idiom() const { return m_idiom; }
        LaunchedApp &app() const { return m_app; }

        // The home screen's row (phone) or button (tablet) of that title.
        bool openFromHome(const QString &title) const;
        // The row whose text starts with text, in the topmost table showing.
        bool tapRow(const QString &text) const;
        bool tapRow(const IndexPath &indexPath) const;
        // A button of that title, or a button of an alert or action sheet.
        bool press(const QString &title) const;
        bool pressInAlert(const QString &title) const;
        bool pressInSheet(const QString &title) const;
        // The link of that text on the web page showing, as a tap follows it.
        bool followLink(const QString &text) const;
        // Types text into the field of that name showing, as a person does,
        // and ends the typing with Return.
        bool enterText(const QString &objectName, const QString &text) const;
        // A tap right of the current dot of the page control showing.
        bool nextPage() const;
        // Types the text, key by key, into the control that has the keyboard.
        bool type(const QString &text) const;
        // Chooses the file in the file dialog showing, as typing its name does.
        bool chooseFile(const QString &path) const;
        // Until the file dialog showing lists a file of that name (it reads
        // its folder in the background).
        bool waitForFileListed(const QString &name) const;
        // Until a control of that title shows (a long task's end).
        bool waitForButton(const QString &title) const;
        // Until a text shows (a question a long task asks).
        bool waitForText(const QString &text) const;
        // Until the visible page view of that name shows something (a
        // message's body is made ready on a worker).
        bool waitForPage(const QString &objectName) const;
        // Lets what the touches started come on screen.
        static void settle();

    private:
        TableView *topmostTable() const;
        std::optional<IndexPath> rowStartingWith(TableView *table, const QString &text) const;
        QFileDialog *fileDialog() const;

        LaunchedApp &m_app;
        Idiom m_idiom;
    };

    struct Stop
    {
        QString name;
        std::function<bool(const Guide &)> reach;
        World world = World::Everyday;
        // Screens only one layout has.
        bool onPhone = true;
        bool onTablet = true;
    };

    // What the visitor is handed, the screen on show.
    struct Visit
    {
        const Stop &stop;
        Idiom idiom;
        LaunchedApp &app;
        // The window's size on the home screen, before the first touch.
        QSize windowAtHome;
    };
    using Visitor = std::function<void(const Visit &)>;

    static const QList<Stop> &stops();
    static bool isIn(const Stop &stop, Idiom idiom) { return idiom == Idiom::Tablet ? stop.onTablet : stop.onPhone; }
    static QString layoutName(Idiom idiom) { return idiom == Idiom::Tablet ? QStringLiteral("tablet") : QStringLiteral("phone"); }

    // Reaches the stop's screen in that layout and hands it to the visitor;
    // false, with the reason in why, when it could not be reached.
    static bool visit(const Stop &stop, Idiom idiom, const Visitor &visitor, QString *why);
    // Every stop of the layout in turn; the reasons of those not reached.
    static QStringList walk(Idiom idiom, const Visitor &visitor);
};
