# Printers are read from the print server with its own client library, loaded
# only when a server may answer (CupsPrintersUnit.cpp): its header, not a link.
find_package(Cups REQUIRED)
target_include_directories(q_${name} PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(q_${name} PRIVATE ${CMAKE_DL_LIBS})
