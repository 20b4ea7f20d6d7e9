station_add_test(wifitest_simrun_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WIFITestSimRunTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WifiTestFixture.h
  LIBS wifitest sdk_test_support tputlib_test_support
  RESOURCE_LOCK port3600
  TIMEOUT 180)
