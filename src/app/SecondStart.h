#pragma once

#include <QString>

#include <functional>

class AppDelegate_iPhone;
class UrlIntake;

// A start on a data folder that another copy of the program already runs on:
// one data folder has one store, and so one running copy.
namespace SecondStart {

using Tell = std::function<void(const QString &title, const QString &message)>;

// Hands url (may be empty) to the running copy, which comes to the front.
// When it does not take it (it is closing, or does not answer), tell hears in
// words why no window opens. Whether the running copy took over.
bool handOver(const UrlIntake &intake, const QString &url, const QString &dataFolder, const Tell &tell);

// The running copy's side: a hand-over brings delegate's window to the front
// and opens its URL until the quit begins; from then on a second start hears
// that this copy is closing, and why.
void serve(UrlIntake &intake, AppDelegate_iPhone &delegate);

} // namespace SecondStart
