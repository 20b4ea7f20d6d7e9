// config.ini as an operator leaves it after editing it by hand: saved by a
// Windows editor with a byte-order mark, or with a script key of its own.
#include "CConfigFile.h"
#include "Log.h"

#include "TempAppDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";

// The log lines written while f runs.
template <class F>
QByteArray Logged(const TempAppDir& dir, F f)
{
    const QString logFile = dir.file("Log_Dir/config.log");
    const int level = LogLevel();
    LogInit(LOG_GENERAL, logFile);
    f();
    LogInit(level, QStringLiteral(""));
    QFile log(logFile);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

}  // namespace

// A Windows editor puts UTF-8's byte-order mark before the first section and
// writes UTF-8: the first section reads as any other, and a save of the whole
// store keeps the mark first, adds no second section and leaves every line it
// does not write as it stood.
TEST(ConfigFileHandEdited, AByteOrderMarkIsReadPastAndKeptBySaves)
{
    const struct {
        const char* name;
        QByteArray ini;   // after the mark
    } files[] = {
        {"4G_CONFIG first, CR LF lines",
         "[4G_CONFIG]\r\n4GSignal=-85\r\n4GQuality=30\r\nSoftVersion=EC25V1\r\n\r\n"
         "[CONFIG]\r\nSSID=\xE5\xB7\xA5\xE5\x8E\x82WiFi\r\nPassword=secret\r\nStreamJudgeTime=4500\r\n"
         "; set on the line PC\r\nNote=kept\r\n"},
        {"CONFIG first",
         "[CONFIG]\nSSID=\xE5\xB7\xA5\xE5\x8E\x82WiFi\nPassword=secret\nStreamJudgeTime=4500\n; set on the line PC\n"
         "Note=kept\n\n[4G_CONFIG]\n4GSignal=-85\n4GQuality=30\nSoftVersion=EC25V1\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempAppDir dir(kBom + f.ini);
        ConfigInfo loaded;
        {
            CConfigFile store(dir.configPath());
            store.GetConfigInfo(loaded);
            EXPECT_EQ(loaded.m_Config4G.Signal4G, "-85");
            EXPECT_EQ(loaded.m_Config4G.Quality4G, "30");
            EXPECT_EQ(loaded.m_Config4G.SoftVersion, "EC25V1");
            EXPECT_EQ(loaded.m_SystemConfig.SSID, QString::fromUtf8("工厂WiFi"));
            EXPECT_EQ(loaded.m_SystemConfig.Password, "secret");
            EXPECT_EQ(loaded.m_SystemConfig.StreamJudgeTime, 4500);
            loaded.m_Config4G.Quality4G = "35";
            loaded.m_LoginInfo.LoginUserName = QString::fromUtf8("操作员");
            ASSERT_EQ(store.SaveAll(loaded), 0);
        }
        const QByteArray file = dir.readFile("config.ini");
        EXPECT_TRUE(file.startsWith(kBom + "[")) << file.constData();
        EXPECT_EQ(file.count(kBom), 1);
        EXPECT_EQ(file.count("[4G_CONFIG]"), 1) << file.constData();
        EXPECT_EQ(file.count("[CONFIG]"), 1) << file.constData();
        // The file stays UTF-8: what the save wrote is in UTF-8 too.
        EXPECT_TRUE(file.contains("LoginUserName=\xE6\x93\x8D\xE4\xBD\x9C\xE5\x91\x98")) << file.constData();
        const QByteArray lineBreak = f.ini.contains('\r') ? "\r\n" : "\n";
        for (QByteArray line : f.ini.split('\n')) {
            line = line.trimmed();
            if (!line.isEmpty() && line != "4GQuality=30") {
                EXPECT_TRUE(file.contains(line + lineBreak)) << line.constData();
            }
        }
        EXPECT_TRUE(file.contains("4GQuality=35" + lineBreak));

        ConfigInfo again;
        CConfigFile(dir.configPath()).GetConfigInfo(again);
        EXPECT_EQ(again.m_Config4G.Quality4G, "35");
        EXPECT_EQ(again.m_Config4G.Signal4G, "-85");
        EXPECT_EQ(again.m_SystemConfig.SSID, loaded.m_SystemConfig.SSID);
        EXPECT_EQ(again.m_SystemConfig.StreamJudgeTime, 4500);
        EXPECT_EQ(again.m_LoginInfo.LoginUserName, loaded.m_LoginInfo.LoginUserName);
    }
}

// A script key that is one of the group's own keys would share their line: the
// script's save would overwrite it (AllKeyName: the script list is gone).
// Reading leaves such a key out with a log line, and no write goes to it.
TEST(ConfigFileHandEdited, AScriptKeyThatIsAKeyOfItsGroupIsLeftOut)
{
    for (const char* own : {"bAutoBeginRun", "iNum", "CurChoiseKey", "AllKeyName"}) {
        SCOPED_TRACE(own);
        const QByteArray group = QByteArray("[MANUAL_AUTO_TEST]\n1=\"one#Q:5,W:1\"\n2=\"two#W:3,E:2\"\nAllKeyName=\"1,") + own
                                 + ",2\"\nCurChoiseKey=2\nbAutoBeginRun=true\niNum=3\n";
        TempAppDir dir(group);
        ConfigInfo loaded;
        const QByteArray log = Logged(dir, [&] {
            CConfigFile store(dir.configPath());
            store.GetConfigInfo(loaded);
            const ManualAutoTestConfig& m = loaded.m_ManualAutoTest;
            EXPECT_EQ(m.mapConfig.keys(), (QStringList{"1", "2"}));
            EXPECT_EQ(m.AllKeyName, QString("1,") + own + ",2");
            EXPECT_EQ(m.CurChoiseKey, "2");
            EXPECT_EQ(m.iNum, 3);
            EXPECT_TRUE(m.bAutoBeginRun);

            // The editor's save and delete of that key are refused, the file untouched.
            ManualAutoTestConfig edited = m;
            edited.CurChoiseKey = own;
            edited.mapConfig.insert(own, "three#E:1");
            EXPECT_EQ(store.WriteManualAutoTest(edited), -1);
            EXPECT_EQ(store.RemoveManualAutoTestConfig(own, m), -1);
            EXPECT_EQ(dir.readFile("config.ini"), group);

            ASSERT_EQ(store.SaveAll(loaded), 0);
        });
        EXPECT_TRUE(log.contains(QByteArray("names the script key \"") + own + "\", left out")) << log.constData();

        const QByteArray file = dir.readFile("config.ini");
        for (const QByteArray& line : group.split('\n'))
            EXPECT_TRUE(file.contains(line + "\n")) << line.constData() << "\n" << file.constData();
        ConfigInfo again;
        CConfigFile(dir.configPath()).GetConfigInfo(again);
        EXPECT_EQ(again.m_ManualAutoTest.mapConfig, loaded.m_ManualAutoTest.mapConfig);
        EXPECT_EQ(again.m_ManualAutoTest.AllKeyName, loaded.m_ManualAutoTest.AllKeyName);
    }
}
