# The windows are driven with Qt's own test input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_${name} PRIVATE Qt6::Test)
# The window over a private smbd: real root, one smbd at a time (as the
# model's tests on it).
set(sharewatch_window_samba_tests SharewickWindowSamba.ShowsBothUsersAndKicksOne
  SharewickWindowSamba.CauseToldAtEveryOpening)
set(unit_root_tests ${sharewatch_window_samba_tests})
set(sharewatch_window_samba_props ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_samba.cmake)
file(WRITE ${sharewatch_window_samba_props} "")
foreach(t ${sharewatch_window_samba_tests})
  file(APPEND ${sharewatch_window_samba_props}
    "set_tests_properties(${t} PROPERTIES LABELS \"${name};root;samba\" RUN_SERIAL TRUE)\n")
endforeach()
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${sharewatch_window_samba_props})
