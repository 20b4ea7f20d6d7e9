// The station program as an operator meets it: started in an application
// folder of its own on the Xvfb display, logged in from config.ini, the work
// order picked with the mouse, three simulated cameras tested one after the
// other and submitted to the back-end simulator, one of them again when it is
// put back for a retest, then closed with the title bar's close button.
// Cameras leave the LAN when the line's operator takes them away, once the
// station is done with them (their chain has ended). As in the demo, the order
// is the demo's, the label template is the demo's and labels go to the demo's
// print server.
#include "BackendSimulator.h"
#include "CameraLogLines.h"
#include "DelayingProxy.h"
#include "DemoPrintServer.h"
#include "GlPreload.h"
#include "LineOperator.h"
#include "PrivatePrintServer.h"
#include "StationDriver.h"
#include "TputTestSupport.h"
#include "ZbarReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cups/ipp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kDialogMs = 120000;     // sanitizer start-up on a busy machine
constexpr int kCamerasMs = 480000;    // four chains one after the other, sanitized
constexpr int kLabelsMs = 60000;      // the last label through the print server's filters
// The station takes a camera whose frames stop this long for gone. A crowded
// machine was seen to keep the sanitized station's threads from running for
// 3.4 s: the stream judge of 3 s then ended a chain of a camera still there.
constexpr int kStreamJudgeMs = 10000;
const char kOrder[] = "WO20240301-01";
constexpr int kLinesPerCamera = 40;   // of the station's log, shown for a failed case
constexpr int kLastLines = 30;

// One camera of the LAN: it leaves when the line's operator takes it away.
// extra: more members, with a leading comma.
QByteArray Camera(const char* serial, const char* address, const char* gateway, const char* faults,
                  const char* extra = "")
{
    return QByteArray(R"({"serial": ")") + serial + R"(", "type": "IPC", "address": ")" + address
           + R"(", "netmask": "255.255.255.0", "gateway": ")" + gateway + R"(", "port": 3000,
         "devMType": 101, "devType": 1, "cloudId": "VTC)" + QByteArray(serial).mid(3) + R"(",
         "uploadedHwCfgMd5": "a6963c90f21f743eb8538595590ff4df",
         "uploadedSysCfgMd5": "5f5fd45c5fb69f6e3945ea0bf187f8fc",
         "leaveOnCue": true, "linkLossDelayMs": 500,
         "media": {"width": 320, "height": 176, "fps": 10, "sampleRate": 8000, "bits": 16, "channels": 1,
                   "toneHz": 1000},
         "faults": )" + faults + extra + "}";
}

const char kGoodSerial1[] = "VT21E00000000001";
const char kGoodSerial2[] = "VT21E00000000002";
const char kFaultySerial[] = "VT21E00000000003";

QByteArray Profile()
{
    return R"({"adapter": {"name": "Simulated LAN", "address": "127.0.0.5", "netmask": "255.255.255.0",
                           "mac": "02:56:54:00:00:05"},
               "cameras": [)"
           + Camera(kGoodSerial1, "192.168.0.123", "192.168.0.1", "{}") + ","
           + Camera(kGoodSerial2, "127.0.0.22", "127.0.0.1", "{}") + ","
           // The real-time clock never answers: its item times out and fails.
           + Camera(kFaultySerial, "127.0.0.23", "127.0.0.1", R"({"noReply": [1204]})") + ","
           // The first camera put back for a retest at the factory address, about
           // when it has left; should it come before, it waits as a duplicate.
           + Camera(kGoodSerial1, "192.168.0.123", "192.168.0.1", "{}", R"(, "joinAfterMs": 60000)") + "]}";
}

QString DemoFile(const char* name)
{
    return qEnvironmentVariable("STATION_SOURCE_DIR") + "/scripts/demo/" + name;
}

QByteArray DemoTestConfig()
{
    QFile f(DemoFile("TestConfig.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sanitizer reports of the station go to files under dir, not to its output;
// its labels go to the print server. Its leaks are checked as a GL test's are.
QProcessEnvironment StationEnvironment(const QString& dir, const DemoPrintServer& printServer)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    printServer.PointAt(&env);
    HandOnGlPreload(&env);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const QString prefix = QString::fromLatin1(name).left(5).toLower();
        QString value = env.value(name);
        value += (value.isEmpty() ? "" : ":") + QStringLiteral("log_path=%1/%2").arg(dir, prefix);
        env.insert(name, value);
    }
    return env;
}

// The sanitizer reports under dir, each after its file's name.
QString SanitizerReports(const QString& dir)
{
    QString all;
    for (const QString& name : QDir(dir).entryList(QDir::Files)) {
        QFile f(QDir(dir).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            all += name + ":\n" + QString::fromLocal8Bit(f.readAll().left(20000));
    }
    return all;
}

// The station ended by itself, with no sanitizer report and exit code 0.
void ExpectCleanEnd(StationDriver& station, const QString& reports)
{
    const QString found = SanitizerReports(reports);
    EXPECT_TRUE(found.isEmpty()) << found.toStdString();
    EXPECT_FALSE(station.Crashed()) << station.Output().constData();
    EXPECT_EQ(station.ExitCode(), 0) << station.Output().constData();
}

// Waits until done, at most ms, and no longer than the station runs; whether done.
bool WaitWhileRunning(StationDriver& station, const std::function<bool()>& done, int ms)
{
    StationDriver::WaitUntil([&] { return done() || !station.Running(); }, ms, 100);
    return done();
}

std::map<QString, QString> FormFields(const std::string& form)
{
    std::map<QString, QString> fields;
    const QUrlQuery query(QString::fromStdString(form));
    for (const auto& item : query.queryItems(QUrl::FullyDecoded))
        fields[item.first] = item.second;
    return fields;
}

// The label PDFs in the print server's folder by the serial number in their
// names ("Label_<serial>_<yyyymmdd-hhmmss>_job<n>.pdf").
std::map<QString, QStringList> LabelsBySerial(const QString& folder)
{
    std::map<QString, QStringList> labels;
    const QRegularExpression name("^Label_(.+)_[0-9]{8}-[0-9]{6}_job[0-9]+\\.pdf$");
    for (const QString& file : QDir(folder).entryList({"*.pdf"}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = name.match(file);
        labels[match.hasMatch() ? match.captured(1) : file].append(QDir(folder).filePath(file));
    }
    return labels;
}

// A label of the demo's template as the printer would print it: 70 x 40 mm, which
// the PDF page holds as whole points (198 x 113 pt, 825 x 471 dots), its QR code holding the serial number's bind text with the back-end's code.
void ExpectDemoLabel(const QString& pdf, const QString& serial)
{
    SCOPED_TRACE(qPrintable(pdf));
    QString error;
    const QImage page = PrivatePrintServer::RenderPage(pdf, 300, &error);
    ASSERT_FALSE(page.isNull()) << qPrintable(error);
    EXPECT_NEAR(page.width(), 825, 1);
    EXPECT_NEAR(page.height(), 471, 1);
    const QStringList qr = DecodeImage(WithQuietZone(page), "QR-Code");
    ASSERT_EQ(qr.size(), 1);
    EXPECT_TRUE(qr[0].startsWith("bind://v1@t") && qr[0].endsWith(":" + serial + ":7Q2K9X")) << qPrintable(qr[0]);
}

// The back-end simulator with the demo's test configuration, an application
// folder of the station's own with a folder for its sanitizer reports, the
// demo's label template and the demo's print server on that folder.
class StationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir().mkpath(reports));
        // A print server run as root (as CI runs) hands the spool to its filters
        // as the print system's user, who must pass through this folder.
        ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) | QFile::ExeGroup | QFile::ExeOther));
    }

    // A failed case shows where each camera's chain stopped: a wait that ran
    // out says only that something did not come. The whole log is kept beside
    // the test's output.
    void TearDown() override
    {
        if (!HasFailure())
            return;
        if (lineOperator) {
            for (const QString& failure : lineOperator->Failures())
                std::fprintf(stderr, "the line's operator could not take a camera away: %s\n", qPrintable(failure));
        }
        const QByteArray log = StationDriver(appDir).Log();
        for (const CameraLogLines& camera : CameraLogLines::Split(log, kLinesPerCamera)) {
            std::fprintf(stderr, "--- the station's last %d lines of %s ---\n", int(camera.lines.size()),
                         qPrintable(camera.serial));
            for (const QByteArray& line : camera.lines)
                std::fprintf(stderr, "%s\n", line.constData());
        }
        const QList<QByteArray> lines = log.split('\n');
        std::fprintf(stderr, "--- the station's last %d lines ---\n", kLastLines);
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - kLastLines); i < lines.size(); ++i)
            std::fprintf(stderr, "%s\n", lines[i].trimmed().constData());
        std::fprintf(stderr, "--- the whole log (%d bytes): %s ---\n", int(log.size()), qPrintable(KeepLog(log)));
    }

    // The log in a file of the case's own under the working directory; its path.
    static QString KeepLog(const QByteArray& log)
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString path = QDir::current().absoluteFilePath(
            QStringLiteral("integration_station_test.logs/%1.%2.log").arg(test->test_suite_name(), test->name()));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(log) != log.size())
            return "not kept, " + path + " cannot be written";
        return path;
    }

    // Starts the simulator and the print server and lays the folder out for the
    // simulated LAN of profile; the order's test configuration is the demo's, or testConfig.
    void LayOut(const QByteArray& profile, QByteArray testConfig = QByteArray())
    {
        if (testConfig.isEmpty())
            testConfig = DemoTestConfig();
        ASSERT_FALSE(testConfig.isEmpty()) << "scripts/demo/TestConfig.json not found";
        sim.SetReply("init/test/config", testConfig.toStdString());
        ASSERT_TRUE(sim.Start());
        const QString labelTemplate = appDir + "/PrintConfig/DemoLabel.ini";
        StationDriver::Layout layout;
        layout.executable = STATION_PROGRAM;
        layout.appDir = appDir;
        layout.profile = profile;
        layout.serviceHost = QString::fromStdString(sim.HostText());
        layout.streamJudgeMs = kStreamJudgeMs;
        layout.moreConfig = "[PRINT_QRCODE_CONFIG]\nPrintConfigFilePath=" + labelTemplate.toUtf8() + "\n";
        QString error;
        ASSERT_TRUE(StationDriver::LayOut(layout, &error)) << qPrintable(error);
        ASSERT_TRUE(QDir().mkpath(appDir + "/PrintConfig"));
        ASSERT_TRUE(QFile::copy(DemoFile("DemoLabel.ini"), labelTemplate));
        ASSERT_TRUE(printServer.Start(&error)) << qPrintable(error);
    }

    // Starts the station in the folder, picks the order and begins the run; the
    // main window's X id in *window. The line's operator takes each camera away
    // once the station is done with it.
    void BeginRun(StationDriver& station, QString* window)
    {
        BeginRunWith(station, StationEnvironment(reports, printServer), window);
    }

    void BeginRunWith(StationDriver& station, const QProcessEnvironment& env, QString* window)
    {
        ASSERT_TRUE(station.Start(env));
        lineOperator = std::make_unique<LineOperator>(appDir, station.CueSocket(), 0);
        ASSERT_TRUE(station.PickOrder(0, kDialogMs)) << station.Output().constData();
        *window = station.WaitMainWindow(kDialogMs);
        ASSERT_FALSE(window->isEmpty()) << station.Output().constData();
        ASSERT_TRUE(station.BeginRun(*window));
    }

    BackendSimulator sim;
    QTemporaryDir tmp;
    const QString appDir = tmp.filePath("station");
    const QString reports = tmp.filePath("sanitizer");
    DemoPrintServer printServer{appDir};
    std::unique_ptr<LineOperator> lineOperator;
};

TEST_F(StationEndToEnd, ThreeCamerasAreTestedAndSubmittedAndTheCloseButtonEndsTheProgramCleanly)
{
    ASSERT_NO_FATAL_FAILURE(LayOut(Profile()));
    StationDriver station(appDir);
    QString window;
    ASSERT_NO_FATAL_FAILURE(BeginRun(station, &window));

    const bool allArrived = WaitWhileRunning(station, [&] { return sim.Results().size() >= 4; }, kCamerasMs);
    EXPECT_TRUE(allArrived) << sim.Results().size() << " forms arrived";

    std::map<std::string, std::vector<std::string>> totals;
    for (const std::string& form : sim.Results()) {
        std::map<QString, QString> fields = FormFields(form);
        EXPECT_EQ(fields["order_sn"], kOrder) << form;
        totals[fields["dev_sn"].toStdString()].push_back(fields["total_result"].toStdString());
    }
    const std::map<std::string, std::vector<std::string>> expected = {
        {kGoodSerial1, {"1", "1"}}, {kGoodSerial2, {"1"}}, {kFaultySerial, {"-1"}}};
    EXPECT_EQ(totals, expected);

    // Each sound camera's label lands as a PDF file, one per test; the camera
    // with a failed item gets none.
    const auto labelled = [&] {
        std::map<QString, int> count;
        for (const auto& [serial, pdfs] : LabelsBySerial(printServer.LabelFolder()))
            count[serial] = int(pdfs.size());
        return count;
    };
    const std::map<QString, int> labelsExpected = {{kGoodSerial1, 2}, {kGoodSerial2, 1}};
    EXPECT_TRUE(StationDriver::WaitUntil([&] { return labelled() == labelsExpected; }, kLabelsMs, 100))
        << labelled().size() << " serials labelled\n" << qPrintable(printServer.Output());
    for (const auto& [serial, pdfs] : LabelsBySerial(printServer.LabelFolder())) {
        for (const QString& pdf : pdfs)
            ExpectDemoLabel(pdf, serial);
    }

    // Each chain sent the order's alarm sound, converted once from its MP3, to
    // its camera, and the result panel's alarm item went into every form.
    const QByteArray chainLog = station.Log();
    EXPECT_EQ(size_t(chainLog.count("ManualTestUploadAlarmFile() FC_Loc_UploadAlarmAudio ret=0")), sim.Results().size());
    EXPECT_FALSE(chainLog.contains("not converted"));
    const qint64 pcm = QFileInfo(appDir + "/AudioAlarmFile/alarm_VC-200.pcm").size();
    EXPECT_GE(pcm, 24000);
    EXPECT_LE(pcm, 24000 + 2 * 2 * 1152);
    for (const std::string& form : sim.Results())
        EXPECT_EQ(FormFields(form)["audio_alarm_file_result"], QStringLiteral("1")) << form;

    // The station ends by its own close button, whatever happened above.
    ASSERT_TRUE(station.CloseByButton(window));
    ASSERT_TRUE(station.WaitFinished(120000)) << "the station did not end after its close button";
    const QByteArray log = station.Log();
    ExpectCleanEnd(station, reports);
    EXPECT_EQ(log.count("Enter Dravonix::closeEvent()"), 1);
    EXPECT_EQ(log.count("Leave Dravonix::closeEvent()"), 1);
    // run.sh stops the print server so once the station has closed.
    QString error;
    EXPECT_TRUE(printServer.Stop(&error)) << qPrintable(error);
}

// A line of count cameras, one at a time at the factory address, each leaving
// when the line's operator takes it away; more: profile members with a
// trailing comma.
QByteArray LineProfile(const char* serialPrefix, int count, const char* more = "")
{
    return R"({"adapter": {"name": "Simulated LAN", "address": "127.0.0.5", "netmask": "255.255.255.0",
                           "mac": "02:56:54:00:00:05"}, )" + QByteArray(more) + R"(
               "line": {"count": )" + QByteArray::number(count) + R"(, "slots": 1, "joinAfterMs": 1000,
                        "serialPrefix": ")" + serialPrefix + R"(",
                        "camera": {"type": "IPC", "devMType": 101, "devType": 1, "cloudId": "VTC)"
           + QByteArray(serialPrefix).mid(2) + R"(",
                                   "uploadedHwCfgMd5": "a6963c90f21f743eb8538595590ff4df",
                                   "uploadedSysCfgMd5": "5f5fd45c5fb69f6e3945ea0bf187f8fc",
                                   "leaveOnCue": true, "linkLossDelayMs": 500,
                                   "media": {"width": 320, "height": 176, "fps": 10, "sampleRate": 8000,
                                             "bits": 16, "channels": 1, "toneHz": 1000}}}})";
}

// A line of three cameras on an SDK that gives a login handle the station
// logged out to the next login: the second camera may get the handle of the
// first, still the current device.
QByteArray ReusedHandlesLineProfile()
{
    return LineProfile("VT21RH", 3, R"("reuseHandles": true,)");
}

// Every camera of the line is submitted once, whatever handle the SDK gave its login.
TEST_F(StationEndToEnd, EveryCameraIsSubmittedOnceWhenTheSdkReusesLoginHandles)
{
    ASSERT_NO_FATAL_FAILURE(LayOut(ReusedHandlesLineProfile()));
    StationDriver station(appDir);
    QString window;
    ASSERT_NO_FATAL_FAILURE(BeginRun(station, &window));

    const std::multiset<std::string> all = {"VT21RH0000000001", "VT21RH0000000002", "VT21RH0000000003"};
    auto serials = [&] {
        std::multiset<std::string> submitted;
        for (const std::string& form : sim.Results())
            submitted.insert(FormFields(form)["dev_sn"].toStdString());
        return submitted;
    };
    EXPECT_TRUE(WaitWhileRunning(station, [&] { return serials().size() >= all.size(); }, kCamerasMs))
        << serials().size() << " forms arrived; the log ends:\n" << station.Log().right(6000).constData();
    EXPECT_EQ(serials(), all);

    ASSERT_TRUE(station.CloseByButton(window));
    ASSERT_TRUE(station.WaitFinished(120000)) << "the station did not end after its close button";
    ExpectCleanEnd(station, reports);
}

// One camera at address that stays on the LAN after its chain, for the manual
// items; extra: more members, with a leading comma.
QByteArray StayingCameraProfile(const char* serial, const char* address = "127.0.0.24",
                                const QByteArray& extra = QByteArray())
{
    return R"({"adapter": {"name": "Simulated LAN", "address": "127.0.0.5", "netmask": "255.255.255.0",
                           "mac": "02:56:54:00:00:05"},
               "cameras": [{"serial": ")" + QByteArray(serial) + R"(", "type": "IPC", "address": ")" + address + R"(",
         "netmask": "255.255.255.0", "gateway": "127.0.0.1", "port": 3000, "devMType": 101, "devType": 1,
         "cloudId": "VTC)" + QByteArray(serial).mid(3) + R"(",
         "uploadedHwCfgMd5": "a6963c90f21f743eb8538595590ff4df",
         "uploadedSysCfgMd5": "5f5fd45c5fb69f6e3945ea0bf187f8fc",
         "media": {"width": 320, "height": 176, "fps": 10, "sampleRate": 8000, "bits": 16, "channels": 1,
                   "toneHz": 1000},
         "talk": {"audioType": 0})" + extra + "}]}";
}

// The speaker item in the program as built: its sound comes from the
// application folder the build lays out, is converted once and sent.
TEST_F(StationEndToEnd, TheSpeakerItemPlaysTheSoundOfTheApplicationFolder)
{
    const char serial[] = "VT21E00000000009";
    ASSERT_NO_FATAL_FAILURE(LayOut(StayingCameraProfile(serial)));
    ASSERT_TRUE(QFile::exists(QDir(appDir).filePath("TrumpetTest.mp3")));
    StationDriver station(appDir);
    QString window;
    ASSERT_NO_FATAL_FAILURE(BeginRun(station, &window));

    const QByteArray finished = QByteArray("LeftTopWidget::AutoTestFinish() SN=") + serial;
    EXPECT_TRUE(WaitWhileRunning(station, [&] { return station.Log().contains(finished); }, kCamerasMs))
        << "the camera's chain did not end; the log ends:\n" << station.Log().right(6000).constData();
    // The camera stays on screen: the speaker key goes to the main video window.
    ASSERT_TRUE(StationDriver::PressKey("q"));
    const bool played = StationDriver::WaitUntil(
        [&] { return station.Log().contains("Leave dealStartAduioOk()") || !station.Running(); }, kDialogMs, 100);
    const QByteArray log = station.Log();
    EXPECT_TRUE(played && log.contains("Leave dealStartAduioOk()")) << "the sound was not sent";
    EXPECT_FALSE(log.contains("mp3 file not find"));
    // The sound of the folder, converted once: two seconds of 8000 16-bit mono samples.
    EXPECT_NEAR(QFileInfo(QDir(appDir).filePath("TrumpetTest.pcm")).size(), 32000, 3200);

    ASSERT_TRUE(station.CloseByButton(window));
    ASSERT_TRUE(station.WaitFinished(120000)) << "the station did not end after its close button";
    ExpectCleanEnd(station, reports);
}

// The demo's test configuration with the Wi-Fi throughput item (flag 8) among the manual items shown.
QByteArray WifiTestConfig()
{
    QJsonObject reply = QJsonDocument::fromJson(DemoTestConfig()).object();
    QJsonObject data = reply.value("data").toObject();
    data.insert("ma_item_display", "0,1,2,3,8");
    reply.insert("data", data);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// The operator starts the Wi-Fi throughput item and the camera's run breaks
// off: the panel judges it NG, and the stream-test thread, which waits for the
// verdict once the camera has left, goes on as soon as it has it.
TEST_F(StationEndToEnd, AThroughputRunCutShortIsJudgedNGWithoutWaitingOutTheWifiWait)
{
    if (!TputPortFree(3600))
        GTEST_SKIP() << "port 3600 is busy on this machine";
    const char serial[] = "VT21E00000000005";
    // Its Wi-Fi link breaks 300 ms into its throughput run; it leaves the line
    // 3 s after it was told to run it.
    const QByteArray broken = R"(, "leaveOnCommand": 1519, "leaveAfterCommandMs": 3000, "linkLossDelayMs": 500,
                                  "faults": {"throughputCutAfterMs": 300})";
    ASSERT_NO_FATAL_FAILURE(LayOut(StayingCameraProfile(serial, "127.0.0.25", broken), WifiTestConfig()));
    StationDriver station(appDir);
    QString window;
    ASSERT_NO_FATAL_FAILURE(BeginRun(station, &window));

    const QByteArray finished = QByteArray("LeftTopWidget::AutoTestFinish() SN=") + serial;
    ASSERT_TRUE(WaitWhileRunning(station, [&] { return station.Log().contains(finished); }, kCamerasMs))
        << "the camera's chain did not end; the log ends:\n" << station.Log().right(6000).constData();
    ASSERT_TRUE(StationDriver::PressKey("g"));   // the Wi-Fi throughput item
    ASSERT_TRUE(WaitWhileRunning(station, [&] { return !sim.Results().empty(); }, kCamerasMs))
        << "no form arrived; the log ends:\n" << station.Log().right(6000).constData();
    ASSERT_EQ(sim.Results().size(), 1u);
    const std::map<QString, QString> form = FormFields(sim.Results().front());
    EXPECT_EQ(form.at("dev_sn").toStdString(), serial);
    const QByteArray log = station.Log();
    EXPECT_TRUE(log.contains("judged NG: its span does not cover the test's duration"));
    EXPECT_TRUE(log.contains("m_PlayInfo.lWifiTesFinish=3, break!!!")) << "the thread waited out its Wi-Fi wait";

    ASSERT_TRUE(station.CloseByButton(window));
    ASSERT_TRUE(station.WaitFinished(120000)) << "the station did not end after its close button";
    ExpectCleanEnd(station, reports);
}

}  // namespace

// ---------------------------------------------------------------------------
// A submission the back-end does not take at once: one camera on the line, the
// back-end simulator failing its first submission, the operator's answer to
// the retry box, the offline cache.

namespace {

constexpr int kOneCameraMs = 300000;   // one chain, sanitized, on a busy machine
constexpr int kUploadMs = 60000;       // a cached record's first post
const char kRetrySerial[] = "VT21E00000000004";

QByteArray OneCameraProfile()
{
    return R"({"adapter": {"name": "Simulated LAN", "address": "127.0.0.5", "netmask": "255.255.255.0",
                           "mac": "02:56:54:00:00:05"},
               "cameras": [)"
           + Camera(kRetrySerial, "127.0.0.24", "127.0.0.1", "{}") + "]}";
}

// The serials of the forms the back-end took.
std::multiset<QString> SubmittedSerials(const BackendSimulator& sim)
{
    std::multiset<QString> serials;
    for (const std::string& form : sim.Results())
        serials.insert(FormFields(form)["dev_sn"]);
    return serials;
}

bool CacheFolderHoldsNoDayFile(const QString& appDir)
{
    return QDir(appDir + "/CacheTestData").entryList({"*.dat"}, QDir::Files).isEmpty();
}

TEST_F(StationEndToEnd, ARefusalWithRet1IsCachedOnNoAndUploadedLaterOnce)
{
    sim.SetFault("test/data/submit", BackendSimulator::Fault::Ret, 1, 1);
    ASSERT_NO_FATAL_FAILURE(LayOut(OneCameraProfile()));
    StationDriver station(appDir);
    QString window;
    ASSERT_NO_FATAL_FAILURE(BeginRun(station, &window));

    ASSERT_TRUE(station.AnswerRetryBox(false, kOneCameraMs)) << "no retry box after the refusal";
    ASSERT_TRUE(WaitWhileRunning(station, [&] { return !sim.Results().empty(); }, kUploadMs))
        << "the cached record never reached the back-end";
    // Once the cache has no file left nothing can post the record again.
    ASSERT_TRUE(StationDriver::WaitUntil([&] { return CacheFolderHoldsNoDayFile(appDir); }, kUploadMs, 100));
    EXPECT_EQ(SubmittedSerials(sim), std::multiset<QString>{kRetrySerial});
    EXPECT_EQ(FormFields(sim.Results().front())["total_result"], "1");

    ASSERT_TRUE(station.CloseByButton(window));
    ASSERT_TRUE(station.WaitFinished(120000)) << "the station did not end after its close button";
    ExpectCleanEnd(station, reports);
    EXPECT_EQ(SubmittedSerials(sim).size(), 1u);
}

TEST_F(StationEndToEnd, AResultWhoseRetryBoxWaitedWhenTheStationWasKilledIsUploadedOnceAfterTheRestart)
{
    sim.SetFault("test/data/submit", BackendSimulator::Fault::NotJson);
    ASSERT_NO_FATAL_FAILURE(LayOut(OneCameraProfile()));
    {
        StationDriver station(appDir);
        QString window;
        ASSERT_NO_FATAL_FAILURE(BeginRun(station, &window));
        ASSERT_FALSE(station.WaitWindow(StationDriver::kHintTitle, kOneCameraMs).isEmpty())
            << "no retry box after the failed submission";
        station.Kill();
    }
    EXPECT_TRUE(sim.Results().empty());

    // The next start finds the result in the cache and uploads it.
    sim.ClearFaults();
    StationDriver again(appDir);
    ASSERT_TRUE(again.Start(StationEnvironment(reports, printServer)));
    ASSERT_TRUE(WaitWhileRunning(again, [&] { return !sim.Results().empty(); }, kDialogMs + kUploadMs))
        << "the result never reached the back-end";
    ASSERT_TRUE(StationDriver::WaitUntil([&] { return CacheFolderHoldsNoDayFile(appDir); }, kUploadMs, 100));
    EXPECT_EQ(SubmittedSerials(sim), std::multiset<QString>{kRetrySerial});
    again.Kill();
}

}  // namespace

// ---------------------------------------------------------------------------
// A camera taken off the line while its label's job waits at the print server:
// the demo's print server behind a socket that holds its answers to the job
// (IPP Print-Job) until the test lets them go.

namespace {

// Tries for a camera whose departure the station records before its job's
// hand-over: on a machine busy enough it may come only after the answer, and
// such a try says nothing.
constexpr int kDepartureTries = 2;
// The answer to the job waits for the departure at most this long, within the
// station's wait of 5 s over the label's two questions.
constexpr int kAnswerHeldMs = 4000;

struct Departure {
    QString serial;
    bool beforeHandOver = false;   // the station knew of it when the job was handed over
    QByteArray outcome;            // the label printer's line on how the label ended
};

class LabelWhileLeaving : public StationEndToEnd {
protected:
    // Holds the next label job's answer; once the job is at the print server,
    // has the line's operator take the camera the station plays away, and lets
    // the answer go once the station has recorded that, or kAnswerHeldMs later.
    void TakeAwayWhileItsJobWaits(StationDriver& station, DelayingProxy& server, Departure* departure)
    {
        const int jobs = server.Requests(IPP_OP_PRINT_JOB);
        server.HoldAnswersTo(IPP_OP_PRINT_JOB);
        ASSERT_TRUE(WaitWhileRunning(station, [&] { return server.Requests(IPP_OP_PRINT_JOB) > jobs; }, kCamerasMs))
            << "no label's job reached the print server";
        departure->serial = lineOperator->Playing();
        QString error;
        ASSERT_TRUE(lineOperator->TakeAway(departure->serial, &error)) << qPrintable(error);
        const QByteArray left = "the current device has left, SN=" + departure->serial.toLatin1() + ",";
        const QByteArray outcome = LabelOutcome(departure->serial);
        WaitWhileRunning(station, [&] {
            const QByteArray log = station.Log();
            departure->beforeHandOver = log.contains(left) && !log.contains(outcome);
            return log.contains(left) || log.contains(outcome);
        }, kAnswerHeldMs);
        server.ReleaseAnswersTo(IPP_OP_PRINT_JOB);
        ASSERT_TRUE(WaitWhileRunning(station, [&] { return station.Log().contains(outcome); }, kCamerasMs))
            << "the label of " << qPrintable(departure->serial) << " never ended";
        departure->outcome = OutcomeLine(station.Log(), outcome);
        // The wait may have run out between the departure and the answer.
        departure->beforeHandOver = departure->beforeHandOver && !departure->outcome.contains("did not answer");
    }

    // The label printer's line on how a label of serial ended.
    static QByteArray LabelOutcome(const QString& serial)
    {
        return "LabelPrinter::PrintLabel() SN=" + serial.toLatin1();
    }

    static QByteArray OutcomeLine(const QByteArray& log, const QByteArray& outcome)
    {
        const int at = log.indexOf(outcome);
        return at < 0 ? QByteArray() : log.mid(at, log.indexOf('\n', at) - at);
    }
};

// The departed camera's job is withdrawn as no longer wanted, nothing books
// its label, and it gets no form, as a camera that left mid-chain gets none;
// the cameras after it are tested, labelled and submitted as ever.
TEST_F(LabelWhileLeaving, ACameraTakenAwayWhileItsLabelsJobWaitsGetsNoLabelAndTheLineGoesOn)
{
    constexpr int kCount = kDepartureTries + 1;
    ASSERT_NO_FATAL_FAILURE(LayOut(LineProfile("VT21LV", kCount)));
    DelayingProxy server(QDir(appDir).filePath("held-cups.sock"), printServer.Socket());
    QString error;
    ASSERT_TRUE(server.Start(&error)) << qPrintable(error);
    QProcessEnvironment env = StationEnvironment(reports, printServer);
    env.insert("CUPS_SERVER", server.Path());
    StationDriver station(appDir);
    QString window;
    ASSERT_NO_FATAL_FAILURE(BeginRunWith(station, env, &window));

    std::vector<Departure> departures;
    while (int(departures.size()) < kDepartureTries && (departures.empty() || !departures.back().beforeHandOver)) {
        departures.emplace_back();
        ASSERT_NO_FATAL_FAILURE(TakeAwayWhileItsJobWaits(station, server, &departures.back()));
        if (!departures.back().beforeHandOver)
            std::printf("%s: the station learnt of its departure only after its job's hand-over (%s); the next "
                        "camera tries again\n",
                        qPrintable(departures.back().serial), departures.back().outcome.trimmed().constData());
    }
    ASSERT_TRUE(departures.back().beforeHandOver)
        << "in " << kDepartureTries << " tries, the station never recorded a camera's departure while its label's "
        << "job waited at the print server";
    const QByteArray sn = "SN=" + departures.back().serial.toLatin1();
    const QRegularExpression withdrawn("job \\d+ of " + QRegularExpression::escape(QString::fromLatin1(sn))
                                       + " on \\S+ withdrawn, its label was no longer wanted");
    const auto withdrawnLogged = [&] { return withdrawn.match(QString::fromLatin1(station.Log())).hasMatch(); };
    EXPECT_TRUE(WaitWhileRunning(station, withdrawnLogged, kLabelsMs)) << "its job was not withdrawn";
    const QByteArray log = station.Log();
    EXPECT_TRUE(log.contains("onQRCodePrintEmit() " + sn + " left while its label waited, not printed"));
    EXPECT_FALSE(log.contains("onQRCodePrintEmit() " + sn + " not printed")) << "its label was booked as failed";

    // The line goes on: every camera after the last one taken away is sound.
    std::multiset<QString> sound;
    for (int i = int(departures.size()); i < kCount; ++i)
        sound.insert(QStringLiteral("VT21LV%1").arg(i + 1, 10, 10, QChar('0')));
    // No camera taken away gets a form: each left mid-chain.
    EXPECT_TRUE(WaitWhileRunning(station, [&] { return SubmittedSerials(sim).size() >= sound.size(); }, kCamerasMs))
        << SubmittedSerials(sim).size() << " forms arrived";
    EXPECT_EQ(SubmittedSerials(sim), sound);
    for (const std::string& form : sim.Results()) {
        std::map<QString, QString> fields = FormFields(form);
        EXPECT_EQ(fields["total_result"], "1") << form;
        EXPECT_EQ(fields["qr_code_print_result"], "1") << form;
    }
    // A label each, and none for the departed camera. A camera of a try that
    // said nothing may have had its label printed, having left only after the
    // hand-over.
    const auto labelled = [&] {
        std::multiset<QString> serials;
        for (const auto& labels : LabelsBySerial(printServer.LabelFolder())) {
            const QString& serial = labels.first;
            const bool tried = std::any_of(departures.begin(), departures.end() - 1,
                                           [&](const Departure& d) { return d.serial == serial; });
            for (int i = 0; i < labels.second.size() && !tried; ++i)
                serials.insert(serial);
        }
        return serials;
    };
    EXPECT_TRUE(StationDriver::WaitUntil([&] { return labelled() == sound; }, kLabelsMs, 100))
        << labelled().size() << " labels printed\n" << qPrintable(printServer.Output());

    ASSERT_TRUE(station.CloseByButton(window));
    ASSERT_TRUE(station.WaitFinished(120000)) << "the station did not end after its close button";
    ExpectCleanEnd(station, reports);
}

}  // namespace

// ---------------------------------------------------------------------------
// What a failed case shows of each camera.

namespace {

// A login handle's lines go to the camera that holds the handle when they are
// written, also once the SDK has given the handle to the next camera.
TEST(CameraLogLinesTest, EachCameraGetsItsLinesAndThoseOfTheLoginItHolds)
{
    const QByteArray log = " [Info][01/03 10:00:00.000]BeginChain() chain 1, lUserID=5, SN=VT21A00000000001\r\n"
                           " [Info][01/03 10:00:01.000]EVENT_CONNECTFAILED lLoginID=5\r\n"
                           " [Info][01/03 10:00:02.000]SimLan: VT21A00000000001 at 127.0.0.22 is taken off\r\n"
                           " [Info][01/03 10:00:03.000]Begin Play, lUserID=5, Ip=127.0.0.23, SN=VT21A00000000002\r\n"
                           " [Info][01/03 10:00:04.000]dealManualTest() loginID = 5, Test=x\r\n"
                           " [Info][01/03 10:00:05.000]search cycle, nobody named\r\n"
                           " [Info][01/03 10:00:06.000]lUserID=7 of no camera\r\n";
    const std::vector<CameraLogLines> cameras = CameraLogLines::Split(log, 2);
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].serial, "VT21A00000000001");
    // The last two of its three lines.
    ASSERT_EQ(cameras[0].lines.size(), 2);
    EXPECT_TRUE(cameras[0].lines[0].endsWith("EVENT_CONNECTFAILED lLoginID=5"));
    EXPECT_TRUE(cameras[0].lines[1].endsWith("is taken off"));
    EXPECT_EQ(cameras[1].serial, "VT21A00000000002");
    ASSERT_EQ(cameras[1].lines.size(), 2);
    EXPECT_TRUE(cameras[1].lines[0].endsWith("SN=VT21A00000000002"));
    EXPECT_TRUE(cameras[1].lines[1].endsWith("Test=x"));
}

}  // namespace
