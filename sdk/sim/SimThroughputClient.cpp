/*
 * Runs one simulated camera's throughput client against the station's server named in the request,
 * then logs its result. Options come from the request, with the duration shortened for the empty
 * and cut faults. A watcher thread polls the stop flag every 20 ms and stops the client, while
 * this thread blocks in Run.
 */
#include "SimThroughputClient.h"

#include "Log.h"
#include "TputClient.h"

#include <algorithm>
#include <chrono>
#include <thread>

void RunSimThroughputClient(const SimThroughputRequest& request, const std::atomic<bool>& stop)
{
    TputClientOptions options;
    options.address = request.address.toStdString();   // already checked to be on loopback
    options.localAddress = request.cameraAddress.toStdString();   // the station tells cameras by their address
    options.port = uint16_t(request.port);
    options.durationSeconds = request.durationSec;
    if (request.empty || request.cutAfterMs > 0) {
        // The header still asks for the whole duration: the link breaks, not the plan.
        options.headerAmount = -request.durationSec * 100;
        // Empty gives 0 s. A cut of 2500 ms on a 10 s request gives min(10, 2.5) = 2.5 s.
        options.durationSeconds = request.empty ? 0 : std::min<double>(request.durationSec, request.cutAfterMs / 1000.0);
    }
    // The request is in megabits, so 5 becomes 5e6 bit/s. Zero or negative passes 0.
    options.rateBitsPerSecond = request.maxThroughput > 0 ? request.maxThroughput * 1e6 : 0;
    TputClient client(options);

    std::atomic<bool> done{false};
    // The watcher uses client and done by reference, so it must be joined before they go out of
    // scope.
    std::thread watcher([&] {
        while (!done.load() && !stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // When Run ended on its own, only done is true and Stop is not called.
        if (stop.load())
            client.Stop();
    });
    const TputClientResult result = client.Run();
    done = true;
    watcher.join();
    LogPrint(LOG_INFO, "SimThroughputClient SN=%s to %s:%d, error=%d, bytes=%llu, %.0f bit/s",
             qPrintable(request.serial), qPrintable(request.address), request.port, result.error,
             static_cast<unsigned long long>(result.payloadBytes), result.bitsPerSecond);
}
