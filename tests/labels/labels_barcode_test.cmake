station_add_test(labels_barcode_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BarcodeGeneratorTest.cpp
  LIBS labels labels_test_support)
