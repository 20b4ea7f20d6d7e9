station_add_test(wifitest_panel_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WIFITestWidgetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WifiTestFixture.h
  LIBS wifitest tputlib_test_support
  RESOURCE_LOCK port3600
  TIMEOUT 120)
