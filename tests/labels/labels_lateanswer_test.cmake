if(NOT TARGET PkgConfig::ZBAR)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
endif()
# Starts a print server of its own (cupsd, as root) behind a socket that holds
# its answers back, as a slow print server would.
station_add_test(labels_lateanswer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LateAnswerTest.cpp ${CMAKE_CURRENT_LIST_DIR}/PrivatePrintServer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/DelayingProxy.cpp ${CMAKE_CURRENT_LIST_DIR}/IppRequestScanner.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ZbarReader.cpp
  LIBS labels labels_test_support PkgConfig::ZBAR)
