# Printers are read from the print server with its own client library.
find_package(Cups REQUIRED)
target_link_libraries(q_${name} PUBLIC Cups::Cups)
