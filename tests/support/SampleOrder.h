#pragma once

#include "TestConfig.h"

// A work order's test configuration for tests: thresholds, lists and flags of
// every kind the settings form takes from an order.
inline TestConfig OrderConfig()
{
    TestConfig c;
    c.wifi_test_time = 15;
    c.wifi_average_speed = 6;
    c.wifi_signal_Level = -65;
    c.wifi_signal_quality = 0.5f;
    c.test_pattern = 0;
    c.signal_4g = 18;
    c.quality_4g = 0.25f;
    c.soft_version_4g = "EG91";
    c.is_version_check = 1;
    c.config_version = "V3.0";
    c.is_prompted_mismatch = 0;
    c.full_osd_show_info = "1,3";
    c.auto_test_info = "2,5";
    c.check_func_code = "3,20";
    c.ma_item_display = "2,24";
    c.is_lamp_plate_type_check = 1;
    c.check_lamp_plate_type = 5;
    c.is_auto_print_qrcode = 0;
    c.is_auto_check_qrcode = 1;
    return c;
}
