station_add_test(tputlib_server_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TputServerTest.cpp
  LIBS tputlib_test_support
  TIMEOUT 120)
