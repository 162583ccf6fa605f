# The balloon hint is tried on an X server of the test's own, whose windows
# the test looks at through xcb.
target_link_libraries(test_${name} PRIVATE PkgConfig::QUORVEL_XCB)
