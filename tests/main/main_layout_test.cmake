# Every window of the station on two screen sizes. The main window starts the
# throughput server (port 3600).
station_add_test(main_layout_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/WindowFitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FitCheck.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FitCheck.h
  LIBS mainshell
  RESOURCE_LOCK port3600
  TIMEOUT 300)

# What a text needs depends on the font it gets, and that on the fonts the
# machine has: a printing station's ghostscript fonts answer for "Arial". So the
# windows are checked once per font set, each run seeing only its set's folders
# (with the machine's own matching rules) and keeping its font cache in the
# build tree, whatever else the machine has installed. The run checks that its
# set's families are there (STATION_FONT_FAMILIES, comma-separated).
function(station_layout_font_set test set families)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/fontsets/${set})
  set(conf "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n")
  string(APPEND conf "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n  <reset-dirs/>\n")
  foreach(folder IN LISTS ARGN)
    string(APPEND conf "  <dir>${folder}</dir>\n")
  endforeach()
  string(APPEND conf "  <cachedir>${dir}/cache</cachedir>\n</fontconfig>\n")
  file(WRITE ${dir}/fonts.conf "${conf}")
  station_test_environment(env FALSE)
  list(APPEND env "FONTCONFIG_FILE=${dir}/fonts.conf" "STATION_FONT_FAMILIES=${families}")
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}")
endfunction()

set(STATION_PROJECT_FONTS /usr/share/fonts/truetype/dejavu /usr/share/fonts/truetype/wqy)
# fonts-urw-base35; its copies under X11/Type1 share that folder with other packages.
set(STATION_PRINT_FONTS /usr/share/fonts/opentype/urw-base35 /usr/share/fonts/type1/urw-base35)

add_test(NAME main_layout_print_fonts_test COMMAND main_layout_test)
set_tests_properties(main_layout_print_fonts_test PROPERTIES RESOURCE_LOCK port3600 TIMEOUT 300)
station_layout_font_set(main_layout_test project "DejaVu Sans,WenQuanYi Zen Hei" ${STATION_PROJECT_FONTS})
station_layout_font_set(main_layout_print_fonts_test print "DejaVu Sans,WenQuanYi Zen Hei,Nimbus Sans"
  ${STATION_PROJECT_FONTS} ${STATION_PRINT_FONTS})
