# The agent's tests run the agent itself.
add_dependencies(test_${name} quorvel-collect)
# The printer tests point the print server's client library at their own
# server (cupsSetServer): the library the unit under test finds in the process.
target_link_libraries(test_${name} PRIVATE Cups::Cups)
