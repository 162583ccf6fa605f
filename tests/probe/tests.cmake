# The probe tests load real libraries: the program's own plug-ins and the
# fixture plug-ins below, one library per kind of behaviour.
set(fixture_plugin_dir ${CMAKE_BINARY_DIR}/tests/probe_plugins)
set(fixture_plugin_kinds service both notitle noprobe error long throw sleeper hang flags)
foreach(kind ${fixture_plugin_kinds})
  add_library(fixture_plugin_${kind} MODULE ${tdir}/plugins/FixturePlugin.cpp)
  string(TOUPPER ${kind} upper)
  set_target_properties(fixture_plugin_${kind} PROPERTIES
    OUTPUT_NAME ${kind} PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${fixture_plugin_dir}
    CXX_VISIBILITY_PRESET hidden
    AUTOMOC OFF)
  target_compile_definitions(fixture_plugin_${kind} PRIVATE FIXTURE_${upper}=1 FIXTURE_TITLE="Fixture ${kind}")
  target_include_directories(fixture_plugin_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/plugins)
  add_dependencies(test_${name} fixture_plugin_${kind})
endforeach()
target_compile_definitions(test_${name} PRIVATE QUORVEL_FIXTURE_PLUGINS="${fixture_plugin_dir}")
add_dependencies(test_${name} plugin_Connect plugin_FolderExist plugin_FileExist)
