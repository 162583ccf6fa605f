# Word-processor reports are ODF archives read and written with libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUORVEL_LIBZIP REQUIRED IMPORTED_TARGET libzip)
target_link_libraries(q_${name} PUBLIC PkgConfig::QUORVEL_LIBZIP)
# The connection editor lists the drivers and data sources of unixODBC.
find_package(ODBC REQUIRED)
target_link_libraries(q_${name} PUBLIC ODBC::ODBC)
