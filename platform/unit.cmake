# The global hot key grabs its keys on the X11 display through xcb.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUORVEL_XCB REQUIRED IMPORTED_TARGET xcb xcb-keysyms)
target_link_libraries(q_${name} PUBLIC PkgConfig::QUORVEL_XCB)
# Wave playback and recording go through ALSA.
pkg_check_modules(QUORVEL_ALSA REQUIRED IMPORTED_TARGET alsa)
target_link_libraries(q_${name} PUBLIC PkgConfig::QUORVEL_ALSA)
