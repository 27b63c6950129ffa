#pragma once

// What every fuzz target shares: the checks that turn a broken property into a
// crash the fuzzer keeps, the process-wide set-up, and the helpers for
// looking at what a parser left on disk.

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstddef>
#include <cstdint>

namespace FuzzSupport {

// Prints the broken property and the detail, then traps, so that libFuzzer
// saves the input and the replay test fails.
[[noreturn]] void violated(const char *property, const char *file, int line, const QString &detail);

// The input as the byte string most of our parsers read.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A QGuiApplication on the offscreen platform, made once: the store, Qt's HTML
// reader and the queues need one.
void ensureApplication();
// Runs the events posted so far (queued reports must not pile up across inputs).
void drainEvents();

// Files and folders below folder (recursively), as absolute paths.
QStringList entriesBelow(const QString &folder);
// The entries below parent that are neither inside allowed nor allowed itself.
QStringList entriesOutside(const QString &parent, const QString &allowed);

// Whether a link (an anchor or image of support/ReaderLinks.h) leads home: into our own schemes ("fake:", "message:",
// "x-qport:"), to local files ("file:") or into the data folder, however it
// is spelt (blanks, control characters, case).
bool leadsHome(const QString &link);

// Whether the long fuzz runs asked for timing checks (QUILLON_FUZZ_TIMING=1,
// set by tests/fuzz/run). Replays never time anything.
bool timingChecks();
double secondsFor(const std::function<void()> &work);

} // namespace FuzzSupport

#define FUZZ_CHECK(condition, detail)                                                                                  \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            FuzzSupport::violated(#condition, __FILE__, __LINE__, (detail));                                           \
    } while (0)

namespace FuzzSupport {

// Parsing time must grow linearly with the input. Only in the long fuzz runs,
// and only for inputs slow enough (a millisecond) to measure: the input
// repeated eight times may take at most 24 times as long (plus 5 ms), where a
// quadratic parser takes 64 times as long. The best of five runs each keeps
// a busy machine from passing for a quadratic parser.
template <typename Parse>
void checkLinearTime(const QByteArray &input, Parse &&parse)
{
    if (!timingChecks() || input.size() < 16)
        return;
    auto best = [&](const QByteArray &bytes) {
        double fastest = 1e9;
        for (int i = 0; i < 5; ++i)
            fastest = std::min(fastest, secondsFor([&] { parse(bytes); }));
        return fastest;
    };
    const double single = best(input);
    if (single < 1e-3)
        return;
    const double eightfold = best(input.repeated(8));
    FUZZ_CHECK(eightfold <= 24 * single + 0.005,
               QStringLiteral("%1 bytes took %2 ms, eight times as many %3 ms")
                   .arg(input.size())
                   .arg(single * 1000)
                   .arg(eightfold * 1000));
}

} // namespace FuzzSupport
