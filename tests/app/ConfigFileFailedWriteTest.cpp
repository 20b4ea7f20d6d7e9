// A write of config.ini that fails: the store's record keeps what the file
// holds, so that no window takes a copy of settings that a restart would drop.
#include "CConfigFile.h"
#include "ConfigTestSupport.h"
#include "FolderSyncSpy.h"

#include "TempAppDir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

namespace {

// One way the write can't reach the disk, made and mended around the write.
struct Failure {
    const char* name;
    std::function<bool(const CConfigFile& store)> make;
    std::function<void(const CConfigFile& store)> mend;
};

// The file can't be longer than a few bytes: the write fails as on a full disk.
class FileSizeLimit {
public:
    bool Set()
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails with EFBIG instead
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit small = m_previous;
        small.rlim_cur = 16;
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    void Lift()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }

private:
    rlimit m_previous{};
    void (*m_signal)(int) = SIG_DFL;
};

QString Folder(const CConfigFile& store)
{
    return QFileInfo(store.FilePath()).absolutePath();
}

std::vector<Failure> Failures(const QByteArray& ini, FileSizeLimit* limit)
{
    const auto rewrite = [ini](const CConfigFile& store) {
        QDir().mkpath(Folder(store));
        QFile file(store.FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ini) == ini.size());
    };
    return {
        {"config.ini is a folder",
         [](const CConfigFile& s) { return QFile::remove(s.FilePath()) && QDir().mkpath(s.FilePath()); },
         [rewrite](const CConfigFile& s) {
             QDir(s.FilePath()).removeRecursively();
             rewrite(s);
         }},
        {"config.ini's folder is gone", [](const CConfigFile& s) { return QDir(Folder(s)).removeRecursively(); },
         rewrite},
        {"a folder stands where the save writes its new bytes",
         [](const CConfigFile& s) { return QDir().mkpath(s.SavingPath()); },
         [](const CConfigFile& s) { QDir(s.SavingPath()).removeRecursively(); }},
        {"the disk is full", [limit](const CConfigFile&) { return limit->Set(); },
         [limit](const CConfigFile&) { limit->Lift(); }},
    };
}

// Each writer of the store, writing values that differ from DistinctRecord's.
struct Writer {
    const char* name;
    std::function<int(CConfigFile&)> write;
};

std::vector<Writer> Writers()
{
    return {
        {"login", [](CConfigFile& s) { return s.WriteLoginInfo({"127.0.0.2", "other", "pw2", false, false}); }},
        {"settings group",
         [](CConfigFile& s) {
             SystemConfig c = DistinctRecord().m_SystemConfig;
             c.SSID = "other";
             c.StreamJudgeTime = 9000;
             return s.WriteConfig(c);
         }},
        {"script",
         [](CConfigFile& s) {
             ManualAutoTestConfig m = DistinctRecord().m_ManualAutoTest;
             m.AllKeyName = "1,2,3";
             m.CurChoiseKey = "3";
             m.mapConfig.insert("3", "three#Q:1");
             return s.WriteManualAutoTest(m);
         }},
        {"script removed",
         [](CConfigFile& s) {
             ManualAutoTestConfig m;
             m.AllKeyName = m.CurChoiseKey = "1";
             m.iNum = 1;
             m.mapConfig.insert("1", "one#A:1");
             return s.RemoveManualAutoTestConfig("2", m);
         }},
        {"item display flags",
         [](CConfigFile& s) {
             ManualItemDisplayFlags flags;
             for (int i = 0; i < MANUAL_ITEM_DISPLAY_COUNT; ++i)
                 flags.at(i) = true;
             return s.WriteManualTestItemDisplay(flags);
         }},
        {"function codes",
         [](CConfigFile& s) {
             int codes[FUNCODE_COUNT];
             std::fill(codes, codes + FUNCODE_COUNT, 1);
             return s.WriteFunctionCode(codes);
         }},
        {"version prompt",
         [](CConfigFile& s) {
             const QString version = "V9.9.9";
             return s.WriteVersionPromptAnswer(false, &version);
         }},
        {"save-all",
         [](CConfigFile& s) {
             ConfigInfo c = DistinctRecord();
             c.m_WifiNet.iAveSpeed = 99;
             c.m_SystemConfig.SSID = "other";
             return s.SaveAll(c);
         }},
    };
}

ConfigInfo RecordOf(const CConfigFile& store)
{
    ConfigInfo info;
    store.GetConfigInfo(info);
    return info;
}

}  // namespace

// Whichever way the write fails, the record is what it was; once the disk
// takes writes again the same write goes through and the record is what the
// file holds.
TEST(ConfigFileFailedWrite, TheRecordKeepsWhatTheFileHolds)
{
    TempAppDir seed;
    {
        CConfigFile store(seed.configPath());
        ASSERT_EQ(store.SaveAll(DistinctRecord()), 0);
    }
    const QByteArray ini = seed.readFile("config.ini");
    FileSizeLimit limit;
    for (const Failure& failure : Failures(ini, &limit)) {
        for (const Writer& writer : Writers()) {
            SCOPED_TRACE(std::string(failure.name) + ", " + writer.name);
            TempAppDir dir;
            ASSERT_TRUE(dir.writeFile("station/config.ini", ini));
            CConfigFile store(dir.file("station/config.ini"));
            const QStringList before = Dump(RecordOf(store));
            ASSERT_EQ(before, Dump(DistinctRecord()));

            ASSERT_TRUE(failure.make(store));
            const int failed = writer.write(store);
            failure.mend(store);
            EXPECT_EQ(failed, -1);
            EXPECT_EQ(Dump(RecordOf(store)), before);
            EXPECT_EQ(dir.readFile("station/config.ini"), ini);

            ASSERT_EQ(writer.write(store), 0);
            EXPECT_NE(Dump(RecordOf(store)), before);
            EXPECT_EQ(Dump(RecordOf(store)), Dump(RecordOf(CConfigFile(store.FilePath()))));
        }
    }
}

// A save-all whose chosen script key would write outside its group writes
// every other group; the record takes those and keeps the script group the
// file still holds.
TEST(ConfigFileFailedWrite, ASaveAllThatSkipsTheScriptGroupKeepsItsRecord)
{
    TempAppDir dir;
    CConfigFile store(dir.configPath());
    ASSERT_EQ(store.SaveAll(DistinctRecord()), 0);
    ConfigInfo edited = DistinctRecord();
    edited.m_SystemConfig.SSID = "other";
    edited.m_ManualAutoTest.CurChoiseKey = "a/b";
    edited.m_ManualAutoTest.iNum = 7;
    EXPECT_EQ(store.SaveAll(edited), -1);
    const ConfigInfo held = RecordOf(store);
    EXPECT_EQ(held.m_SystemConfig.SSID, "other");
    EXPECT_EQ(held.m_ManualAutoTest.CurChoiseKey, "2");
    EXPECT_EQ(held.m_ManualAutoTest.iNum, 2);
    EXPECT_EQ(Dump(held), Dump(RecordOf(CConfigFile(dir.configPath()))));
}

// The new name of config.ini lasts through a power cut only once its folder
// is synced, after the rename.
TEST(ConfigFileFailedWrite, TheFolderIsSyncedOnceTheFileHoldsTheSave)
{
    TempAppDir dir("[CONFIG]\nSSID=old\n");
    CConfigFile store(dir.configPath());
    QStringList synced;   // each folder synced, with what config.ini held then
    const FolderSyncSpy spy([&](const QString& folder) {
        synced << QFileInfo(folder).canonicalFilePath() + " " + dir.readFile("config.ini").trimmed();
    });
    SystemConfig c;
    c.SSID = "new";
    ASSERT_EQ(store.WriteConfig(c), 0);
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    EXPECT_TRUE(synced.contains(folder + " " + dir.readFile("config.ini").trimmed())) << synced.join("\n").toStdString();
    EXPECT_TRUE(dir.readFile("config.ini").contains("SSID=new"));
}
