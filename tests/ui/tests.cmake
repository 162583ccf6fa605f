# The entry tests run the program, and the agent that sends it inventories.
add_dependencies(test_${name} quorvel quorvel-collect quorvel-setup plugin_Connect)
# The command keys are typed with Qt's own test input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_${name} PRIVATE Qt6::Test)
# An access list naming an account other than the test's own takes real root.
list(APPEND unit_root_tests ServiceInstall.AccessListsDecideForTheAccount)
