# The station program end to end under Xvfb: it serves the throughput port
# (3600) and holds the single-instance key of "dravonix".
# Labels go to the demo's print server (scripts/demo/print-server.sh) and are read
# back with the label tests' page renderer and code reader.
if(NOT TARGET PkgConfig::ZBAR)
  pkg_check_modules(ZBAR REQUIRED IMPORTED_TARGET zbar)
endif()
station_add_test(integration_station_test GL
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StationEndToEndTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DemoPrintServer.cpp ${CMAKE_CURRENT_LIST_DIR}/DemoPrintServer.h
    ${CMAKE_CURRENT_LIST_DIR}/../tputlib/TputTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/tests/labels/PrivatePrintServer.cpp
    ${PROJECT_SOURCE_DIR}/tests/labels/ZbarReader.cpp
    ${PROJECT_SOURCE_DIR}/tests/labels/PdfRaster.cpp
  LIBS stationdriver backendsim tputlib tputclient PkgConfig::ZBAR
  RESOURCE_LOCK port3600 dravonix_instance
  TIMEOUT 900)
target_include_directories(integration_station_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tputlib)
target_compile_definitions(integration_station_test PRIVATE STATION_PROGRAM="$<TARGET_FILE:dravonix>")
add_dependencies(integration_station_test dravonix)
target_include_directories(integration_station_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/labels)
