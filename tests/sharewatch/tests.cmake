# A private smbd refuses to start inside a user namespace: these run as real
# root (scripts/test does so in their own network namespace).
set(sharewatch_samba_tests
  SharewickSamba.ListsBothSessionsTheirSharesAndOpenFiles
  SharewickSamba.BlackListDropsOneClient
  SharewickSamba.RpcRouteShowsTheSameTreeAndKicks
  SharewickSamba.RpcRouteWrongPasswordDeniedOnce
  SharewickSamba.NoServerProcessOutlivesTheTest
  SharewickSamba.RpcRouteListsASessionWithoutOpenFiles)
set(unit_root_tests ${sharewatch_samba_tests})
# Each starts its own smbd with the same two users: one at a time. Set once
# the root labels are in place, so these labels are the last word.
set(sharewatch_samba_props ${CMAKE_CURRENT_BINARY_DIR}/test_${name}_samba.cmake)
file(WRITE ${sharewatch_samba_props} "")
foreach(t ${sharewatch_samba_tests})
  file(APPEND ${sharewatch_samba_props}
    "set_tests_properties(${t} PROPERTIES LABELS \"${name};root;samba\" RUN_SERIAL TRUE)\n")
endforeach()
cmake_language(DEFER CALL set_property DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${sharewatch_samba_props})
