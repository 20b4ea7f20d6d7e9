station_add_test(tputlib_testback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TputTestBackTest.cpp
  LIBS tputlib_test_support
  TIMEOUT 180)
