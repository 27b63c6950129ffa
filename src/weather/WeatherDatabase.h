#pragma once

#include "store/SqliteFile.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One forecast parameter: a row of wx_settings.
struct WeatherParameter
{
    QString code;
    QString label;
    QString description;
    QString units;
    bool isActive = false;
    int indexOfSetting = 0;
};

// One forecast station: a row of wx_stations. Station 0 is "Current
// Location", whose position follows the device (9999/9999: none yet).
struct WeatherStation
{
    QString name;
    double latitude = 0;
    double longitude = 0;
    bool isActive = false;
    int indexOfStation = 0;
};

// The relay's description of a parameter ("Update" of a reply).
struct WeatherParameterTexts
{
    QString code;
    QString label;
    QString description;
    QString units;
};

// "weather.sqldb": the stations and forecast parameters. Every statement binds
// its values. A database belongs to the thread that opened it; the reply
// processing, which runs on the session's queue, opens its own.
class WeatherDatabase
{
public:
    static inline const QString currentLocationName = QStringLiteral("Current Location");

    static QString pathIn(const QString &applicationSupport);

    explicit WeatherDatabase(const QString &path, int busyTimeoutMs = 5000);

    bool open(); // creates the file when absent
    // Why the last statement failed, in words a user can act on (a full disk,
    // a damaged file, a file that cannot be written), SQLite's text after.
    QString failureText() const;
    bool isOpen() const { return m_file.isOpen(); }
    void close() { m_file.close(); }
    QString path() const { return m_file.path(); }
    // The raw handle, for the queries only one screen needs.
    SqliteFile &file() { return m_file; }

    // Creates the tables when missing and, when the parameter table is empty,
    // fills it with the 22 standard parameters; adds "Current Location" as
    // station 0 only when there is no station 0. One transaction. Answers
    // whether the parameters were seeded (the stored forecast is then stale);
    // nullopt when the database could not be written.
    std::optional<bool> seedIfEmpty();

    // Parameters, in their order.
    int parameterCount();
    QList<WeatherParameter> parameters();
    std::optional<WeatherParameter> parameterAt(int indexOfSetting);
    QStringList activeParameterCodes();
    bool setParameterActive(const QString &code, bool active);
    // Moves the parameter at position from to position to, shifting those in
    // between; positions stay 0..n-1. One transaction.
    bool moveParameter(int from, int to);

    // Brings the parameter table into line with the relay's list: codes it
    // lacks are deleted, the others get its texts, new ones are appended
    // switched off; positions end 0..n-1 in the old order. One transaction;
    // nothing changes when it fails. An empty list changes nothing. added gets
    // the new codes.
    bool applyParameterList(const QList<WeatherParameterTexts> &list, QStringList *added = nullptr);

    // Stations, in their order.
    QList<WeatherStation> stations();
    QList<WeatherStation> activeStations();
    int activeStationCount();
    std::optional<WeatherStation> currentLocationStation();
    // Appends a station after the last one.
    bool addStation(const WeatherStation &station);
    // Replaces the station at indexOfStation (its position stays).
    bool updateStation(int indexOfStation, const WeatherStation &station);
    // Deletes the station at indexOfStation and closes the gap; station 0
    // cannot be deleted.
    bool deleteStation(int indexOfStation);
    bool setStationActive(int indexOfStation, bool active);
    bool moveStation(int from, int to);

    // The standard parameters, in their order.
    static const QList<WeatherParameter> &seedParameters();

private:
    bool move(const QString &table, const QString &indexColumn, int from, int to);
    // Positions 0..n-1 in the present order; table and column are ours, never input.
    bool renumber(const QString &table, const QString &indexColumn);

    SqliteFile m_file;
};
