# The dialogs are driven with Qt's own test input (keys, clicks).
find_package(Qt6 REQUIRED COMPONENTS Test)
target_link_libraries(test_${name} PRIVATE Qt6::Test)
