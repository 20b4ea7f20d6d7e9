#pragma once

#include "TputLib.h"

#include <QString>

#include <cstdint>

// What a throughput report is to the test under way.
enum class WifiReportFate {
    Take,               // the camera's report: shown, and judged on its rate when final
    NoCamera,           // the test names no camera to judge
    OtherPeer,          // another address: a neighbour, or the camera before
    EarlierConnection,  // began before this test: a late report of an earlier one
    NoData,             // the camera's final report without a byte (a silent run): shown, judged NG
    ShortSpan,          // the camera's final report short of the test's duration: shown, judged NG
};

// Tells the reports of one test from all others the server hands over: the
// server serves every peer and reports each connection until it ends, so a
// neighbour's run, the previous camera's late end or a stray connection would
// otherwise be judged for the camera under test. The camera's own run that
// carries nothing or ends early (its link broke) is its result, and a failed
// one whatever its rate: a short burst proves no sustained throughput.
class WifiReportCheck {
public:
    WifiReportCheck() = default;
    // cameraAddress: the camera's dotted IPv4 address (none judges nothing);
    // durationSeconds: how long it was told to send; beginMs: the test's
    // start on the station's tick.
    WifiReportCheck(const QString& cameraAddress, int durationSeconds, uint64_t beginMs);

    // nowMs: when the report arrived, on the same tick.
    WifiReportFate Check(const TputResult& report, uint64_t nowMs) const;

    // True for a report of the test under way: shown, and judged when final.
    static bool BelongsToTest(WifiReportFate fate);
    // True for a final report of the camera that fails whatever its rate.
    static bool FailsOnItsOwn(WifiReportFate fate);

    bool HasCamera() const { return m_hasCamera; }
    int DurationSeconds() const { return m_durationSeconds; }
    static const char* Why(WifiReportFate fate);

private:
    bool m_hasCamera = false;
    uint32_t m_camera = 0;   // network order
    int m_durationSeconds = 0;
    uint64_t m_beginMs = 0;
};
