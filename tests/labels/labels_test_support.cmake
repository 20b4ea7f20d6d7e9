# What the label tests share: a print system of the test's own, the rendering
# of a submitted PDF as a printer would print it, and a gate that holds a
# print helper at a chosen moment.
add_library(labels_test_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/FakePrintSystem.cpp ${CMAKE_CURRENT_LIST_DIR}/FakePrintSystem.h
  ${CMAKE_CURRENT_LIST_DIR}/Gate.cpp ${CMAKE_CURRENT_LIST_DIR}/Gate.h
  ${CMAKE_CURRENT_LIST_DIR}/PdfRaster.cpp ${CMAKE_CURRENT_LIST_DIR}/PdfRaster.h)
target_include_directories(labels_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(labels_test_support PUBLIC labels Qt5::Gui)
