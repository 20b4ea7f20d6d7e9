#pragma once

#include "ConfigInfo.h"

#include <functional>
#include <vector>

// Settings of the station's own that fail the settings form's checks, as a
// config.ini edited by hand may hold them: what puts one into a record, and
// the start of what the form says of it.
struct StoredSettingFault {
    const char* what;
    std::function<void(ConfigInfo&)> edit;
    const char* problem;
};

inline std::vector<StoredSettingFault> StoredSettingFaults()
{
    return {
        {"a network too long for the camera",
         [](ConfigInfo& c) {
             c.m_SystemConfig.SSID = QString(500, 'S');
             c.m_SystemConfig.Password = QString(500, 'P');
         },
         "SSID and Password are too long for the camera: please shorten them"},
        {"a password with a control character", [](ConfigInfo& c) { c.m_SystemConfig.Password = "pa55\tword"; },
         "Password holds a control character the camera can't receive: please remove it"},
        {"an address range the search cannot use",
         [](ConfigInfo& c) { c.m_IpSection = {true, "abc.999.1", "127.0.0.20"}; },
         "start ip is not an IPv4 address like 192.168.1.100"},
    };
}
