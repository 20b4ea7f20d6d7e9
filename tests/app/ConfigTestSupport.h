#pragma once

// What the config.ini tests share: records to save and compare, and the log
// lines a step writes.
#include "ConfigInfo.h"
#include "Log.h"
#include "TempAppDir.h"

#include <QFile>
#include <QStringList>
#include <QVariant>

// Every member of the record as "key=value" lines, in the store's key order.
inline QStringList Dump(const ConfigInfo& c)
{
    QStringList out;
    auto add = [&](const char* key, const QVariant& v) { out << QString(key) + "=" + v.toString(); };
    add("ServiceIp", c.m_LoginInfo.ServiceIp);
    add("LoginUserName", c.m_LoginInfo.LoginUserName);
    add("LoginPassword", c.m_LoginInfo.LoginPassword);
    add("bRemeberPassword", c.m_LoginInfo.bRemeberPassword);
    add("bAutoLogin", c.m_LoginInfo.bAutoLogin);
    add("bUseVersion", c.m_UIVerion.bUseVersion);
    add("szVersion", c.m_UIVerion.strVersion);
    add("iDurationTime", c.m_WifiNet.iDurationTime);
    add("iAveSpeed", c.m_WifiNet.iAveSpeed);
    const SystemConfig& s = c.m_SystemConfig;
    add("iLogSwitch", s.iLogSwitch);
    add("iSingleFixedIPTestMode", s.iSingleFixedIPTestMode);
    add("iTestMode", s.iTestMode);
    add("SSID", s.SSID);
    add("Password", s.Password);
    add("StreamJudgeTime", s.StreamJudgeTime);
    add("WifiSignal", s.WifiSignal);
    add("WifiQuality", s.WifiQuality);
    add("HardwareAccelMode", s.HardwareAccelMode);
    add("MultiThreadDecode", s.MultiThreadDecode);
    add("4GSignal", c.m_Config4G.Signal4G);
    add("4GQuality", c.m_Config4G.Quality4G);
    add("SoftVersion", c.m_Config4G.SoftVersion);
    add("osd.bAutoTest", c.m_FullOsd.bAutoTest);
    add("osd.bManualTest", c.m_FullOsd.bManualTest);
    add("osd.bVersionInfo", c.m_FullOsd.bVersionInfo);
    add("bRTC", c.m_AutoTest.bRTC);
    add("bPTZ", c.m_AutoTest.bPTZ);
    add("bWifiSignal", c.m_AutoTest.bWifiSignal);
    add("bFunctionCode", c.m_AutoTest.bFunctionCode);
    add("bTFCard", c.m_AutoTest.bTFCard);
    add("bVesionInfo", c.m_Tips.bVesionInfo);
    const ManualAutoTestConfig& m = c.m_ManualAutoTest;
    add("bAutoBeginRun", m.bAutoBeginRun);
    add("iNum", m.iNum);
    add("CurChoiseKey", m.CurChoiseKey);
    add("AllKeyName", m.AllKeyName);
    for (auto it = m.mapConfig.begin(); it != m.mapConfig.end(); ++it)
        add(qPrintable("script." + it.key()), it.value());
    add("bAutoPrint", c.m_PrintQrCode.bAutoPrint);
    add("bCheckQRCode", c.m_PrintQrCode.bCheckQRCode);
    add("bUseIpSection", c.m_IpSection.bUseIpSection);
    add("StartIp", c.m_IpSection.StartIp);
    add("EndIP", c.m_IpSection.EndIP);
    for (int i = 0; i < FUNCODE_COUNT; ++i)
        add(qPrintable(QString("FUNCODE/%1").arg(i + 1)), c.m_FunCode[i]);
    add("bUseLightModeTest", c.m_LightMode.bUseLightModeTest);
    add("iLightMode", c.m_LightMode.iLightMode);
    add("PrintConfigFilePath", c.m_PrintConfigFilePath);
    for (int i = 0; i < MANUAL_ITEM_DISPLAY_COUNT; ++i)
        add(ManualItemDisplayFlags::KeyName(i), c.m_ManualItemDisplay.at(i));
    return out;
}

// A record in which every member differs from its default and from its neighbours.
inline ConfigInfo DistinctRecord()
{
    ConfigInfo c;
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
    const int level = LogLevel();
    LogInit(LOG_GENERAL, logFile);
    f();
    LogInit(level, QStringLiteral(""));
    QFile log(logFile);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}
