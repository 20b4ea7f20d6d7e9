/*
 * Holds helpers shared by the config.ini tests. Dump turns a ConfigInfo into one "key=value" line
 * per value, so two records compare as lists of text. DistinctRecord gives a record to save and
 * read back. Logged gathers what the log module writes during one step, then puts back the level
 * that was in force before it.
 */
#pragma once

// What the config.ini tests share: records to save and compare, and the log
// lines a step writes.
#include "ConfigInfo.h"
#include "Log.h"
#include "TempAppDir.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

#include <utility>

// Every member of the record as "key=value" lines: the single members part by
// part, then the scripts, the function codes and the display flags.
inline QStringList Dump(const ConfigInfo& c)
{
    const LoginInfo& l = c.m_LoginInfo;
    const SystemConfig& s = c.m_SystemConfig;
    const ManualAutoTestConfig& m = c.m_ManualAutoTest;
    // Each member becomes a name paired with a QVariant, so a single loop formats them all. The
    // names only label lines of the dump, so two dumps are equal only when every value's text
    // matches.
    const std::pair<const char*, QVariant> members[] = {
        {"ServiceIp", l.ServiceIp}, {"LoginUserName", l.LoginUserName}, {"LoginPassword", l.LoginPassword},
        {"bRemeberPassword", l.bRemeberPassword}, {"bAutoLogin", l.bAutoLogin},
        {"bUseVersion", c.m_UIVerion.bUseVersion}, {"szVersion", c.m_UIVerion.strVersion},
        {"iDurationTime", c.m_WifiNet.iDurationTime}, {"iAveSpeed", c.m_WifiNet.iAveSpeed},
        {"iLogSwitch", s.iLogSwitch}, {"iSingleFixedIPTestMode", s.iSingleFixedIPTestMode}, {"iTestMode", s.iTestMode},
        {"SSID", s.SSID}, {"Password", s.Password}, {"StreamJudgeTime", s.StreamJudgeTime},
        {"WifiSignal", s.WifiSignal}, {"WifiQuality", s.WifiQuality}, {"HardwareAccelMode", s.HardwareAccelMode},
        {"MultiThreadDecode", s.MultiThreadDecode},
        {"4GSignal", c.m_Config4G.Signal4G}, {"4GQuality", c.m_Config4G.Quality4G},
        {"SoftVersion", c.m_Config4G.SoftVersion},
        {"osd.bAutoTest", c.m_FullOsd.bAutoTest}, {"osd.bManualTest", c.m_FullOsd.bManualTest},
        {"osd.bVersionInfo", c.m_FullOsd.bVersionInfo},
        {"bRTC", c.m_AutoTest.bRTC}, {"bPTZ", c.m_AutoTest.bPTZ}, {"bWifiSignal", c.m_AutoTest.bWifiSignal},
        {"bFunctionCode", c.m_AutoTest.bFunctionCode}, {"bTFCard", c.m_AutoTest.bTFCard},
        {"bVesionInfo", c.m_Tips.bVesionInfo},
        {"bAutoBeginRun", m.bAutoBeginRun}, {"iNum", m.iNum}, {"CurChoiseKey", m.CurChoiseKey},
        {"AllKeyName", m.AllKeyName},
        {"bAutoPrint", c.m_PrintQrCode.bAutoPrint}, {"bCheckQRCode", c.m_PrintQrCode.bCheckQRCode},
        {"bUseIpSection", c.m_IpSection.bUseIpSection}, {"StartIp", c.m_IpSection.StartIp},
        {"EndIP", c.m_IpSection.EndIP},
        {"bUseLightModeTest", c.m_LightMode.bUseLightModeTest}, {"iLightMode", c.m_LightMode.iLightMode},
        {"PrintConfigFilePath", c.m_PrintConfigFilePath},
    };
    QStringList out;
    // QVariant::toString gives the value's text: a bool gives "true" or "false", and an int gives
    // its digits. For example {"iNum", 2} becomes "iNum=2".
    auto add = [&](const QString& key, const QVariant& v) { out << key + "=" + v.toString(); };
    for (const auto& member : members)
        add(member.first, member.second);
    // Entries come in the container's own iteration order. The "script." prefix keeps them apart
    // from the single members' names.
    for (auto it = m.mapConfig.begin(); it != m.mapConfig.end(); ++it)
        add("script." + it.key(), it.value());
    // Function codes are numbered from 1, so index 0 is written as "FUNCODE/1".
    for (int i = 0; i < FUNCODE_COUNT; ++i)
        add(QString("FUNCODE/%1").arg(i + 1), c.m_FunCode[i]);
    // The labels come from ManualItemDisplayFlags::KeyName, so they follow whatever that function
    // names each flag.
    for (int i = 0; i < MANUAL_ITEM_DISPLAY_COUNT; ++i)
        add(ManualItemDisplayFlags::KeyName(i), c.m_ManualItemDisplay.at(i));
    return out;
}

// A record in which every member differs from its default and from its neighbours.
inline ConfigInfo DistinctRecord()
{
    ConfigInfo c;
    // The user name is Chinese, and the password holds '=' and ';'. Together with the commas in
    // the Wi-Fi password further down, these are characters that INI quoting and comment rules
    // treat apart, so a save that mishandles them reads back as a different record.
    c.m_LoginInfo = {"127.0.0.1", QString::fromUtf8("操作员"), "p@ss=;word", true, true};
    c.m_UIVerion = {true, "V2.3.4"};
    c.m_WifiNet = {30, 18};
    c.m_SystemConfig = {1, 2, 3, QString::fromUtf8("工厂WiFi"), "pw,with,commas", 7000, "-60", "55", 1, 1};
    c.m_Config4G = {"-90", "20", "EC25"};
    c.m_FullOsd = {true, false, true};
    c.m_AutoTest = {true, false, true, false, true};
    c.m_Tips.bVesionInfo = true;
    c.m_ManualAutoTest.bAutoBeginRun = true;
    c.m_ManualAutoTest.iNum = 2;
    c.m_ManualAutoTest.CurChoiseKey = "2";
    c.m_ManualAutoTest.AllKeyName = "1,2";
    c.m_ManualAutoTest.mapConfig.insert("2", QString::fromUtf8("夜视#A:3,B:2"));
    c.m_PrintQrCode = {true, true, {}};
    c.m_IpSection = {true, "127.0.0.10", "127.0.0.20"};
    // Indexes 0, 3, 6 and so on get 1 and the rest get 0, so codes shifted by one place read back
    // differently.
    for (int i = 0; i < FUNCODE_COUNT; ++i)
        c.m_FunCode[i] = (i % 3 == 0) ? 1 : 0;
    c.m_LightMode = {true, 5};
    c.m_PrintConfigFilePath = "/labels/a.ini";
    for (int i = 0; i < MANUAL_ITEM_DISPLAY_COUNT; ++i)
        c.m_ManualItemDisplay.at(i) = (i % 2 == 1);
    return c;
}

// The log lines written while f runs.
template <class F>
QByteArray Logged(const TempAppDir& dir, F f)
{
    const QString logFile = dir.file("Log_Dir/config.log");
    // The level is saved so that the second LogInit call can restore it once f has run. The file
    // is read only after that call.
    const int level = LogLevel();
    LogInit(LOG_GENERAL, logFile);
    f();
    LogInit(level, QStringLiteral(""));
    QFile log(logFile);
    // A log file that was never created reads as an empty array.
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}
