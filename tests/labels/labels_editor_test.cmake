station_add_test(labels_editor_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/QRCodePrintSettingTest.cpp
  LIBS labels labels_test_support)
station_add_test(labels_editor_item_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CustomLabelTest.cpp ${CMAKE_CURRENT_LIST_DIR}/CustomContentDlgTest.cpp
  LIBS labels labels_test_support)
# The tests fill the Designer forms through their generated classes.
set_target_properties(labels_editor_test labels_editor_item_test
  PROPERTIES AUTOUIC_SEARCH_PATHS ${PROJECT_SOURCE_DIR}/labels)
