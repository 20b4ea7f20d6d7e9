if(NOT TARGET PkgConfig::ZBAR)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
endif()
# Prints the sample label through a print server of its own (cupsd, as root) on
# queues at the resolutions of common label printers and reads the codes back.
station_add_test(labels_resolution_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelResolutionTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ResolutionQueue.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PrivatePrintServer.cpp ${CMAKE_CURRENT_LIST_DIR}/ZbarReader.cpp
  LIBS labels labels_test_support PkgConfig::ZBAR)
