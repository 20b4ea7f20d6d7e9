# Prints the sample label through a print server of its own (cupsd, as root) on
# queues at the resolutions of common label printers and reads the codes back.
station_add_test(labels_resolution_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelResolutionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ResolutionQueue.cpp
  LIBS labels labels_test_support)
