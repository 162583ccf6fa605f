# One static library per unit folder: q_<name>. Sources are found by glob so
# that units can grow without touching the build files of their neighbours.
set(QUORVEL_UNITS "" CACHE INTERNAL "")

function(quorvel_unit name folder)
  cmake_parse_arguments(U "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$|\\.h$|\\.qrc$")
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  # Nearest existing lower units, so that a missing middle layer does not cut
  # the chain.
  set(deps "")
  foreach(d ${U_DEPS})
    if(TARGET q_${d})
      list(APPEND deps q_${d})
    elseif(DEFINED QUORVEL_UNIT_DEPS_${d})
      list(APPEND deps ${QUORVEL_UNIT_DEPS_${d}})
    endif()
  endforeach()
  if(deps)
    list(REMOVE_DUPLICATES deps)
  endif()
  if(NOT has_cpp)
    set(QUORVEL_UNIT_DEPS_${name} "${deps}" CACHE INTERNAL "")
    return()
  endif()
  add_library(q_${name} STATIC ${srcs})
  target_include_directories(q_${name} PUBLIC ${CMAKE_SOURCE_DIR}/${folder})
  target_link_libraries(q_${name} PUBLIC ${deps}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network
    CURL::libcurl OpenSSL::Crypto Threads::Threads)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/unit.cmake)
    # A unit may add the system libraries only it needs.
    include(${CMAKE_SOURCE_DIR}/${folder}/unit.cmake)
  endif()
  set(QUORVEL_UNIT_DEPS_${name} q_${name} CACHE INTERNAL "")
  set(QUORVEL_UNITS "${QUORVEL_UNITS};${name}|${folder}" CACHE INTERNAL "")
endfunction()
