# The windows are driven with Qt's own test input.
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_${name} PRIVATE Qt6::Test)
