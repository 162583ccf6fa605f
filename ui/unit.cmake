# The main window's core (flags, start-up and teardown order, close query,
# message handlers, service mapping) is kept free of widgets so that it can run
# headless: it is compiled against Qt Core, Gui and Network only, with the
# lower units' headers, so a widget include fails to build. It is folded into
# q_ui.
file(GLOB ui_core_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/core/*.cpp ${CMAKE_SOURCE_DIR}/ui/core/*.h)
add_library(q_ui_core OBJECT ${ui_core_srcs})
target_include_directories(q_ui_core PUBLIC ${CMAKE_SOURCE_DIR}/ui/core)
foreach(lower platform foundation map probe settings notify publish sharewatch)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${lower})
    target_include_directories(q_ui_core PRIVATE ${CMAKE_SOURCE_DIR}/${lower})
  endif()
endforeach()
target_link_libraries(q_ui_core PUBLIC Qt6::Core Qt6::Gui Qt6::Network)
target_sources(q_ui PRIVATE $<TARGET_OBJECTS:q_ui_core>)
target_include_directories(q_ui PUBLIC ${CMAKE_SOURCE_DIR}/ui/core)
