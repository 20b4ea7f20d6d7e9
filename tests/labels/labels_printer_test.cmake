station_add_test(labels_printer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelPrinterTest.cpp
  LIBS labels labels_test_support)
