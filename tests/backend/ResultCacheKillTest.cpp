// Durability of the offline cache: a child process hands records to the cache and
// is killed with SIGKILL at random moments, during adds and during uploads. Every
// record it was told was handed over must be on disk (or already taken by the
// back-end), once, and the next start must post it.
#include "AppGlobals.h"
#include "BackendSimulator.h"
#include "CacheFileStore.h"
#include "CacheRecordFixture.h"
#include "ChildProcess.h"
#include "HttpClient.h"
#include "TempAppDir.h"
#include "TestDataManageDialog.h"
#include "UploadCacheDataThread.h"

#include <QDir>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace {

using Fault = BackendSimulator::Fault;
constexpr int kRecordsPerChild = 40;
constexpr int kKillPoints = 24;
constexpr int kOldDaySerialBase = 1000;

std::set<int> Acknowledged(const QByteArray& output)
{
    std::set<int> serials;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("added "))
            serials.insert(line.mid(6).toInt());
    }
    return serials;
}

// Serials of the forms the back-end took, from its result number `from` on.
std::set<int> Received(const BackendSimulator& sim, size_t from)
{
    std::map<std::string, int> formToSerial;
    for (int i = 1; i <= kRecordsPerChild; ++i)
        formToSerial[HttpClient::BuildTestDataForm(KillTestRecord(i))] = i;
    for (int i = 1; i <= 3; ++i)
        formToSerial[HttpClient::BuildTestDataForm(KillTestRecord(kOldDaySerialBase + i))] = kOldDaySerialBase + i;
    std::set<int> out;
    const auto results = sim.Results();
    for (size_t i = from; i < results.size(); ++i) {
        const std::string& form = results[i];
        auto it = formToSerial.find(form);
        if (it != formToSerial.end())
            out.insert(it->second);
    }
    return out;
}

}  // namespace

TEST(ResultCacheKillTest, HandedRecordsSurviveSigkill)
{
    BackendSimulator sim;
    ASSERT_TRUE(sim.Start());
    std::mt19937 random(20240305);
    UploadCacheDataThread::SetWaitSliceMs(1);
    int killsDuringAdds = 0, killsAfterAdds = 0, recordsChecked = 0, repostedAfterKill = 0, rawDuplicates = 0;

    for (int point = 0; point < kKillPoints; ++point) {
        SCOPED_TRACE(testing::Message() << "kill point " << point);
        TempAppDir app;
        const QString folder = app.path() + "/CacheTestData";
        std::set<int> handed;
        // Every third run starts with an older day file, so the kill can also hit the
        // move of loaded records into today's file.
        if (point % 3 == 0) {
            std::vector<DevTestResult> old;
            for (int i = 1; i <= 3; ++i) {
                old.push_back(KillTestRecord(kOldDaySerialBase + i));
                handed.insert(kOldDaySerialBase + i);
            }
            ASSERT_TRUE(CacheFileStore::WriteRecords(folder + "/2000-01-01.dat", old));
        }
        sim.ClearFaults();
        sim.ClearRequests();
        const size_t resultsBefore = sim.Results().size();
        // Alternate: a back-end that refuses (records pile up) and a slow one (posts in flight).
        if (point % 2 == 0)
            sim.SetFault("test/data/submit", Fault::HttpStatus, 503);
        else
            sim.SetFault("test/data/submit", Fault::Slow, 3);

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QString::fromLocal8Bit(CACHE_CHILD),
                    {app.path(), QString::fromStdString(sim.HostText()), QString::number(kRecordsPerChild)});
        ASSERT_TRUE(child.waitForStarted(10000));
        QByteArray output;
        ASSERT_TRUE(WaitUntilReady(child, &output)) << output.constData();
        const int delayMs = std::uniform_int_distribution<int>(0, 320)(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        child.kill();   // SIGKILL
        ASSERT_TRUE(child.waitForFinished(10000));
        output += child.readAllStandardOutput();
        const std::set<int> acknowledged = Acknowledged(output);
        handed.insert(acknowledged.begin(), acknowledged.end());
        if (output.contains("all added"))
            ++killsAfterAdds;
        else
            ++killsDuringAdds;

        // On disk: whole records only, each at most once per file.
        std::map<int, int> onDisk;
        for (const QString& name : CacheFileStore::DayFiles(folder)) {
            std::vector<DevTestResult> records;
            ASSERT_TRUE(CacheFileStore::ReadRecords(folder + "/" + name, &records));
            std::set<int> inFile;
            for (const DevTestResult& r : records) {
                const int serial = KillTestSerial(r);
                const DevTestResult expected = KillTestRecord(serial);
                EXPECT_EQ(memcmp(&r, &expected, sizeof(r)), 0) << "damaged record " << serial;
                EXPECT_TRUE(inFile.insert(serial).second) << "twice in " << name.toStdString();
                ++onDisk[serial];
            }
        }
        const std::set<int> received = Received(sim, resultsBefore);
        for (int serial : handed) {
            EXPECT_TRUE(onDisk.count(serial) || received.count(serial)) << "record " << serial << " lost";
            if (onDisk.count(serial) && received.count(serial))
                ++repostedAfterKill;
            ++recordsChecked;
        }
        for (const auto& kv : onDisk)
            rawDuplicates += kv.second > 1;

        // The next start loads each record once and posts every one still pending.
        sim.ClearFaults();
        WholeMachineTestMode = true;
        ServerHost = QString::fromStdString(sim.HostText());
        {
            TestDataManageDialog cache;
            cache.StartUploadCacheData();
            std::map<int, int> pending;
            for (const DevTestResult& r : cache.UploadThread()->Pending())
                ++pending[KillTestSerial(r)];
            for (const auto& kv : pending)
                EXPECT_EQ(kv.second, 1) << "record " << kv.first << " loaded twice";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!cache.UploadThread()->Pending().empty() && std::chrono::steady_clock::now() < deadline)
                QThread::msleep(5);
            EXPECT_TRUE(cache.UploadThread()->Pending().empty());
        }
        const std::set<int> finallyReceived = Received(sim, resultsBefore);
        for (int serial : handed)
            EXPECT_TRUE(finallyReceived.count(serial)) << "record " << serial << " never posted";
        EXPECT_TRUE(CacheFileStore::DayFiles(folder).isEmpty());
        WholeMachineTestMode = false;
    }
    UploadCacheDataThread::SetWaitSliceMs(100);
    printf("kill points: %d (%d during adds, %d after all adds); handed records checked: %d, lost: 0 unless "
           "reported above; posted again after a kill between post and removal: %d; records in two day files: %d\n",
           kKillPoints, killsDuringAdds, killsAfterAdds, recordsChecked, repostedAfterKill, rawDuplicates);
}
