// A work order's settings through the main window: they reach config.ini and
// the panels whatever the station's own settings in config.ini hold, and the
// operator is told what of those needs correcting.
#include "MainWindowFixture.h"

#include "CConfigFile.h"
#include "LeftTopWidget.h"
#include "SampleOrder.h"
#include "StoredSettingFaults.h"

#include <QMessageBox>

// A config.ini edited by hand may hold a network or an address range that
// fails its check; the order applied over it takes effect all the same, the
// setting stays as config.ini holds it, and a box says what to correct.
TEST_F(MainWindowTest, AnOrdersSettingsReachTheStationOverAStoredSettingThatFailsItsCheck)
{
    const QByteArray original = s_dir->readFile("config.ini");
    for (const StoredSettingFault& c : StoredSettingFaults()) {
        SCOPED_TRACE(c.what);
        ConfigInfo stored;
        CConfigFile::GetInstance()->GetConfigInfo(stored);
        c.edit(stored);
        ASSERT_EQ(CConfigFile::GetInstance()->SaveAll(stored), 0);
        Make();
        LoggedIn = true;
        WholeMachineTestMode = true;
        QStringList boxes;
        ModalHook::Set([&](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                boxes << box->text();
            return int(QMessageBox::Ok);
        });
        window->ApplyTestConfig(OrderConfig(), QString(), QString());
        ModalHook::Clear();
        QCoreApplication::sendPostedEvents();

        EXPECT_EQ(boxes.size(), 1) << "the operator is told";
        EXPECT_TRUE(boxes.value(0).contains(QLatin1String(c.problem))) << qPrintable(boxes.value(0));
        const ConfigInfo held = window->GetController()->ConfigSnapshot();
        EXPECT_EQ(held.m_WifiNet.iDurationTime, 15) << "the controller works with the order's values";
        EXPECT_EQ(held.m_WifiNet.iAveSpeed, 6);
        ConfigInfo written;
        CConfigFile fresh(s_dir->configPath());
        fresh.LoadAll(written);
        EXPECT_EQ(written.m_WifiNet.iDurationTime, 15) << "config.ini holds the order's values";
        EXPECT_EQ(written.m_SystemConfig.WifiSignal, "-65");
        EXPECT_EQ(written.m_SystemConfig.SSID, stored.m_SystemConfig.SSID) << "the station's own setting stays";
        EXPECT_EQ(written.m_SystemConfig.Password, stored.m_SystemConfig.Password);
        EXPECT_EQ(written.m_IpSection.StartIp, stored.m_IpSection.StartIp);
        window.reset();
        ASSERT_TRUE(s_dir->writeFile("config.ini", original));
    }
}
