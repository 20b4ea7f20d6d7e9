#pragma once

#include "ConfigInfo.h"

// The two records the save-kill child saves in turn. They hold what a save
// must not leave lying about (the login name, the scrambled password, the
// Wi-Fi password) and differ in every one of those, with the same keys, so
// that the file's bytes tell which one a save left whole.
inline ConfigInfo KillSaveRecord(int which)
{
    const bool b = which % 2 == 1;
    ConfigInfo c;
    c.m_LoginInfo = {"127.0.0.1", b ? QString::fromUtf8("操作员乙") : QString::fromUtf8("操作员甲"),
                     b ? "scrambled-B=;" : "scrambled-A", true, b};
    c.m_SystemConfig = {1, 0, b ? 1 : 0, QString::fromUtf8("工厂WiFi"), b ? "wifi,pass B" : "wifi pass A",
                        b ? 4500 : 3000, "-60", "55", 0, 1};
    c.m_Config4G = {"-90", b ? "25" : "20", "EC25"};
    c.m_ManualAutoTest.AllKeyName = "1,2";
    c.m_ManualAutoTest.CurChoiseKey = "2";
    c.m_ManualAutoTest.iNum = 2;
    c.m_ManualAutoTest.mapConfig.insert("2", b ? QString::fromUtf8("夜视#A:3,B:2") : "day#Q:5");
    for (int i = 0; i < FUNCODE_COUNT; ++i)
        c.m_FunCode[i] = (i + which) % 2;
    return c;
}
