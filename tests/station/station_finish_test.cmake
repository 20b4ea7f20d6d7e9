# The label, the scan, the submission and a camera's whole way, against the
# back-end simulator (tools/backend-sim); labels are read back with libzbar.
station_add_test(station_finish_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FinishTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChainFixture.h
  LIBS station sdk_test_support backendsim labels_test_support
  TIMEOUT 600)
