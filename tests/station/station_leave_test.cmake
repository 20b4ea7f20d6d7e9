# A camera leaving mid-chain: the chain and the stream-test thread together.
station_add_test(station_leave_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LeaveMidChainTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChainFixture.h
    ${CMAKE_CURRENT_LIST_DIR}/HandOverRecorder.h
  LIBS station sdk_test_support
  TIMEOUT 600)
