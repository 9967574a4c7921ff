# The memo widget and its gutter, over the text model.
add_library(toolbox_memo STATIC
  include/toolbox/memo/plusmemo.h
  include/toolbox/memo/plusgutter.h
  src/memolayout.cpp
  src/plusmemo.cpp
  src/plusmemo_edit.cpp
  src/plusgutter.cpp
  include/toolbox/memo/plusmemoprinter.h
  src/plusmemoprinter.cpp)
target_include_directories(toolbox_memo PUBLIC include)
target_link_libraries(toolbox_memo PUBLIC toolbox_memo_model toolbox_base Qt6::Widgets Qt6::PrintSupport)
set_target_properties(toolbox_memo PROPERTIES AUTOMOC ON)

toolbox_add_test(NAME memo_widget_tests QT
  SOURCES tests/plusmemo_test.cpp tests/printer_test.cpp
  LIBS toolbox_memo Qt6::Test)
