// config.ini as an operator leaves it after editing it by hand: saved by a
// Windows editor with a byte-order mark, or with a script key of its own.
#include "CConfigFile.h"
#include "ConfigTestSupport.h"

#include "TempAppDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray kBom = "\xEF\xBB\xBF";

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

// In a file saved as UTF-8 every text can be stored: a save writes it in
// UTF-8, also a save that changes only a number beside texts GB2312 has no
// bytes for. Only a GB2312 file refuses such a text, with a log line.
TEST(ConfigFileHandEdited, AUtf8FileTakesTextsGb2312CannotHold)
{
    const QString ssid = QString::fromUtf8("Über Café 가");
    const QString password = QString::fromUtf8("home\xF0\x9F\x98\x80");   // a character outside the BMP
    const QString name = QString::fromUtf8("Ünal \xF0\x9F\x98\x80");
    const QByteArray ini = kBom + "[CONFIG]\r\nSSID=" + ssid.toUtf8() + "\r\nPassword=" + password.toUtf8()
                           + "\r\nStreamJudgeTime=3000\r\n\r\n[WIFINet]\r\niDurationTime=30\r\n";
    const struct {
        const char* name;
        std::function<int(CConfigFile&, ConfigInfo&)> save;   // changes the record as the save does
    } saves[] = {
        {"settings form, a number only",
         [](CConfigFile& s, ConfigInfo& c) {
             c.m_WifiNet.iDurationTime = 45;
             return s.SaveAll(c);
         }},
        {"decoding switch, a number only",
         [](CConfigFile& s, ConfigInfo& c) {
             c.m_SystemConfig.HardwareAccelMode = 1;
             return s.WriteConfig(c.m_SystemConfig);
         }},
        {"login name",
         [&](CConfigFile& s, ConfigInfo& c) {
             c.m_LoginInfo.LoginUserName = name;
             return s.WriteLoginInfo(c.m_LoginInfo);
         }},
        {"script",
         [&](CConfigFile& s, ConfigInfo& c) {
             ManualAutoTestConfig& m = c.m_ManualAutoTest;
             m.AllKeyName = m.CurChoiseKey = "1";
             m.mapConfig.insert("1", ssid + "#A:1");
             return s.WriteManualAutoTest(m);
         }},
        {"version prompt",
         [&](CConfigFile& s, ConfigInfo& c) {
             c.m_Tips.bVesionInfo = true;
             c.m_UIVerion.strVersion = name;
             return s.WriteVersionPromptAnswer(true, &name);
         }},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.name);
        TempAppDir dir(ini);
        ConfigInfo record;
        {
            CConfigFile store(dir.configPath());
            store.GetConfigInfo(record);
            EXPECT_EQ(record.m_SystemConfig.SSID, ssid);
            EXPECT_EQ(record.m_SystemConfig.Password, password);
            ASSERT_EQ(save.save(store, record), 0);
            ConfigInfo held;
            store.GetConfigInfo(held);
            EXPECT_EQ(Dump(held), Dump(record));
        }
        const QByteArray file = dir.readFile("config.ini");
        EXPECT_TRUE(file.startsWith(kBom + "[")) << file.constData();
        EXPECT_TRUE(file.contains("SSID=" + ssid.toUtf8() + "\r\n")) << file.constData();
        EXPECT_TRUE(file.contains("Password=" + password.toUtf8() + "\r\n")) << file.constData();
        ConfigInfo again;
        CConfigFile(dir.configPath()).GetConfigInfo(again);
        EXPECT_EQ(Dump(again), Dump(record));
    }

    TempAppDir gb2312("[CONFIG]\nSSID=old\n");
    int result = 0;
    const QByteArray log = Logged(gb2312, [&] {
        CConfigFile store(gb2312.configPath());
        SystemConfig c;
        c.SSID = ssid;
        result = store.WriteConfig(c);
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(gb2312.readFile("config.ini"), "[CONFIG]\nSSID=old\n");
    EXPECT_TRUE(log.contains("CConfigFile: CONFIG/SSID not saved")) << log.constData();
}

// U+FEFF is a character of a text like any other (the same bytes as the mark
// that begins a UTF-8 file): wherever a saved text holds it, also first in a
// part of the line between escapes and quotes, it reads back from the file.
TEST(ConfigFileHandEdited, EveryTextReadsBackFromAUtf8FileAsSaved)
{
    const QString mark(QChar(0xFEFF));
    const struct {
        const char* where;
        QString text;
    } texts[] = {
        {"alone", mark},
        {"first", mark + "line-ap"},
        {"twice first", mark + mark + "line-ap"},
        {"after a line break", "a\n" + mark + "b"},
        {"after a tab", "a\t" + mark + "b"},
        {"after a backslash", "a\\" + mark + "b"},
        {"after a quote", "a\"" + mark + "b"},
        {"after a NUL", QString("a") + QChar(0) + mark},
        {"after the opening quote of a text with a comma", mark + ",b"},
        {"after a comma", "a," + mark + "b"},
        {"between blanks", " " + mark + " "},
        {"after an at sign", "@" + mark},
        {"last", QString::fromUtf8("Caf\xC3\xA9") + mark},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.where);
        TempAppDir dir(kBom + "[CONFIG]\r\nSSID=old\r\n");
        SystemConfig saved;
        saved.SSID = t.text;
        saved.Password = "x" + t.text;
        ASSERT_EQ(CConfigFile(dir.configPath()).WriteConfig(saved), 0);
        SystemConfig read;
        ASSERT_EQ(CConfigFile(dir.configPath()).ReadConfig(read), 0);
        EXPECT_EQ(read.SSID, saved.SSID) << dir.readFile("config.ini").toHex(' ').constData();
        EXPECT_EQ(read.Password, saved.Password);
    }
}

// A write refused for a character the file can't store is logged with the
// encoding the file has: a UTF-8 file refuses only half of a character
// outside the BMP.
TEST(ConfigFileHandEdited, ARefusedWriteNamesTheFilesOwnEncoding)
{
    const struct {
        const char* name;
        QByteArray ini;
        QString ssid;
        const char* said;
    } files[] = {
        {"GB2312", "[CONFIG]\nSSID=old\n", QString::fromUtf8("\xEA\xB0\x80"), "config.ini (GB2312) can't store"},
        {"UTF-8", kBom + "[CONFIG]\nSSID=old\n", QString("a") + QChar(0xD83D), "config.ini (UTF-8) can't store"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempAppDir dir(f.ini);
        int result = 0;
        const QByteArray log = Logged(dir, [&] {
            SystemConfig c;
            c.SSID = f.ssid;
            result = CConfigFile(dir.configPath()).WriteConfig(c);
        });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(dir.readFile("config.ini"), f.ini);
        EXPECT_TRUE(log.contains(QByteArray("CConfigFile: CONFIG/SSID not saved, it holds characters ") + f.said))
            << log.constData();
    }
}

// A byte-order mark at the start of a later line (files joined by an editor)
// or a second one at the start of the file is passed over with a log line:
// it hides no section header and no key, and a save writes into the section
// the file holds instead of adding a second one.
TEST(ConfigFileHandEdited, AStrayByteOrderMarkHidesNoSection)
{
    const struct {
        const char* name;
        QByteArray ini;
        int markLine;   // the line the log names
    } files[] = {
        {"before a later section", "[4G_CONFIG]\n4GSignal=-85\n" + kBom + "[CONFIG]\nSSID=net\nPassword=pw\n", 3},
        {"before a later section, CR LF, in a UTF-8 file",
         kBom + "[4G_CONFIG]\r\n4GSignal=-85\r\n\r\n" + kBom + "[CONFIG]\r\nSSID=net\r\nPassword=pw\r\n", 4},
        {"doubled at the start", kBom + kBom + "[CONFIG]\nSSID=net\nPassword=pw\n[4G_CONFIG]\n4GSignal=-85\n", 1},
        {"before a key", "[CONFIG]\nSSID=net\n" + kBom + "Password=pw\n[4G_CONFIG]\n4GSignal=-85\n", 3},
        {"after a comment line", "[4G_CONFIG]\n4GSignal=-85\n; joined here\n" + kBom + "[CONFIG]\nSSID=net\nPassword=pw\n",
         4},
        {"alone on its line, blanks around", "[4G_CONFIG]\n4GSignal=-85\n " + kBom + " \n[CONFIG]\nSSID=net\nPassword=pw\n",
         3},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        TempAppDir dir(f.ini);
        ConfigInfo loaded;
        const QByteArray log = Logged(dir, [&] {
            CConfigFile store(dir.configPath());
            store.GetConfigInfo(loaded);
            loaded.m_SystemConfig.SSID = "new";
            ASSERT_EQ(store.SaveAll(loaded), 0);
        });
        EXPECT_EQ(loaded.m_SystemConfig.Password, "pw");
        EXPECT_EQ(loaded.m_Config4G.Signal4G, "-85");
        const QByteArray line = "config.ini line " + QByteArray::number(f.markLine) + ": a byte-order mark";
        EXPECT_TRUE(log.contains(line)) << log.constData();

        const QByteArray file = dir.readFile("config.ini");
        EXPECT_EQ(file.count("[CONFIG]"), 1) << file.constData();
        EXPECT_EQ(file.count("[4G_CONFIG]"), 1) << file.constData();
        EXPECT_EQ(file.count("SSID="), 1) << file.constData();
        EXPECT_EQ(file.count(kBom), f.ini.count(kBom)) << "the marks stay where they stood";
        ConfigInfo again;
        CConfigFile(dir.configPath()).GetConfigInfo(again);
        EXPECT_EQ(again.m_SystemConfig.SSID, "new");
        EXPECT_EQ(Dump(again), Dump(loaded));
    }
}

// A GB2312 file edited by hand holds characters whose second byte is a
// backslash's (U+2010 is A9 5C, 乗 81 5C) wherever the operator typed them:
// last in a value before the next key, in quotes, before an escape or a
// comment. Each reads as it stands and no line takes in the next; a save
// writes its keys after such a line without joining them to it, and a
// script removed takes its own line only.
TEST(ConfigFileHandEdited, Gb2312CharactersEndingInABackslashByteReadAsTyped)
{
    const QString dash = QString::fromUtf8("\xE2\x80\x90");
    const QString jo = QString::fromUtf8("乗");
    TempAppDir dir("[CONFIG]\r\n"
                   "Password=\"\xA9\x5C,\x81\x5C\"\r\n"
                   "SSID=line\xA9\x5C" "ap ;\x81\x5C comment\r\n"
                   "WifiSignal=\x81\x5C\\\\\r\n"
                   "StreamJudgeTime=7000\r\n"
                   "WifiQuality=q\x81\x5C\r\n"
                   "\r\n"
                   "[MANUAL_AUTO_TEST]\r\n"
                   "note=\x81\x5C\r\n"
                   "1=one#A:3\r\n"
                   "2=two\xA9\x5C#B:2\r\n"
                   "AllKeyName=\"1,2\"\r\n"
                   "CurChoiseKey=1\r\n"
                   "iNum=2\r\n");
    ConfigInfo loaded;
    const QByteArray log = Logged(dir, [&] { CConfigFile(dir.configPath()).GetConfigInfo(loaded); });
    const SystemConfig& s = loaded.m_SystemConfig;
    EXPECT_EQ(s.Password, dash + "," + jo);
    EXPECT_EQ(s.SSID, "line" + dash + "ap");
    EXPECT_EQ(s.WifiSignal, jo + "\\");
    EXPECT_EQ(s.StreamJudgeTime, 7000);
    EXPECT_EQ(s.WifiQuality, "q" + jo);
    EXPECT_EQ(loaded.m_ManualAutoTest.mapConfig.value("1"), "one#A:3");
    EXPECT_EQ(loaded.m_ManualAutoTest.mapConfig.value("2"), "two" + dash + "#B:2");
    EXPECT_FALSE(log.contains("a quote that does not close")) << log.constData();

    {
        CConfigFile store(dir.configPath());
        ASSERT_EQ(store.WriteConfig(loaded.m_SystemConfig), 0);
        ManualAutoTestConfig scripts = loaded.m_ManualAutoTest;
        scripts.mapConfig.remove("1");
        scripts.AllKeyName = scripts.CurChoiseKey = "2";
        scripts.iNum = 1;
        ASSERT_EQ(store.RemoveManualAutoTestConfig("1", scripts), 0);
    }
    const QByteArray file = dir.readFile("config.ini");
    EXPECT_TRUE(file.contains("\r\nSSID=line\xA9\x5C" "ap ;\x81\x5C comment\r\n")) << file.toHex(' ').constData();
    EXPECT_TRUE(file.contains("\r\nWifiQuality=q\x81\x5C\r\niLogSwitch=0\r\n")) << file.toHex(' ').constData();
    EXPECT_TRUE(file.contains("\r\nnote=\x81\x5C\r\n2=two\xA9\x5C#B:2\r\n")) << file.toHex(' ').constData();
    ConfigInfo again;
    CConfigFile(dir.configPath()).GetConfigInfo(again);
    loaded.m_ManualAutoTest.mapConfig.remove("1");
    EXPECT_EQ(Dump(again).filter("script."), Dump(loaded).filter("script."));
    EXPECT_EQ(again.m_SystemConfig.SSID, s.SSID);
    EXPECT_EQ(again.m_SystemConfig.Password, s.Password);
    EXPECT_EQ(again.m_SystemConfig.WifiSignal, s.WifiSignal);
    EXPECT_EQ(again.m_SystemConfig.WifiQuality, s.WifiQuality);
    EXPECT_EQ(again.m_SystemConfig.StreamJudgeTime, 7000);
}
