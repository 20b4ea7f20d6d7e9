if(NOT TARGET PkgConfig::ZBAR)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
endif()
# Starts a print server of its own (cupsd, as root) and prints through it.
station_add_test(labels_printserver_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelPrintServerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PrivatePrintServer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ZbarReader.cpp
  LIBS labels labels_test_support PkgConfig::ZBAR)
set_target_properties(labels_printserver_test PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/labels)
