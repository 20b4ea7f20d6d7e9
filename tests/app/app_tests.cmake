station_add_test(app_config_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConfigFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConfigFileHandEditedTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ConfigFileFailedWriteTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ConfigTestSupport.h
          ${CMAKE_CURRENT_LIST_DIR}/FolderSyncSpy.cpp ${CMAKE_CURRENT_LIST_DIR}/FolderSyncSpy.h
  LIBS app)
target_link_libraries(app_config_test PRIVATE ${CMAKE_DL_LIBS})
station_add_test(app_log_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogTest.cpp LIBS app RESOURCE_LOCK port3000)
station_add_test(app_md5_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/Md5Test.cpp LIBS app)
station_add_test(app_helpers_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelpersTest.cpp LIBS app appwidgets)
station_add_test(app_initext_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/IniTextTest.cpp LIBS app)
station_add_test(app_columnfit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColumnFitTest.cpp LIBS app appwidgets)
