station_add_test(tputlib_reporter_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TputReporterTest.cpp
  LIBS tputlib_test_support
  TIMEOUT 60)
