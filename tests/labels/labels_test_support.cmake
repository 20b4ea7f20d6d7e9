# What the label tests share: a print system of the test's own, the rendering
# of a submitted PDF as a printer would print it, a gate that holds a print
# helper at a chosen moment, a print server of the test's own, a socket that
# holds a print server's answers back and the reader of printed codes (libzbar).
if(NOT TARGET PkgConfig::ZBAR)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
endif()
add_library(labels_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DelayingProxy.cpp ${CMAKE_CURRENT_LIST_DIR}/DelayingProxy.h
  ${CMAKE_CURRENT_LIST_DIR}/IppRequestScanner.cpp ${CMAKE_CURRENT_LIST_DIR}/IppRequestScanner.h
  ${CMAKE_CURRENT_LIST_DIR}/FakePrintSystem.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePrintSystem.h
  ${CMAKE_CURRENT_LIST_DIR}/Gate.cpp ${CMAKE_CURRENT_LIST_DIR}/Gate.h
  ${CMAKE_CURRENT_LIST_DIR}/PdfRaster.cpp ${CMAKE_CURRENT_LIST_DIR}/PdfRaster.h
  ${CMAKE_CURRENT_LIST_DIR}/PrivatePrintServer.cpp ${CMAKE_CURRENT_LIST_DIR}/PrivatePrintServer.h
  ${CMAKE_CURRENT_LIST_DIR}/ZbarReader.cpp ${CMAKE_CURRENT_LIST_DIR}/ZbarReader.h)
target_include_directories(labels_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(labels_test_support PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(labels_test_support PUBLIC labels Qt5::Gui PkgConfig::ZBAR)
