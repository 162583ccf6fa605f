# One static library per unit folder: q_<name>. Sources are found by a
# recursive glob so that units can grow without touching the build files;
# a subfolder that is a target of its own (an earlier unit such as ui/core,
# and every <unit>/dialogs/) is left to that target.
#
#   quorvel_unit(<name> <folder> [DEPS unit...] [QT component...] [LIBS target...])
#
# DEPS names the units whose headers the unit includes, QT the Qt components
# it uses, LIBS any other libraries. Nothing is linked that is not named, so
# a unit that starts using something must say so here.
#
# When <folder>/dialogs/ holds sources, it becomes q_<name>_dialogs on the
# unit and the widgets library: the unit's windows, reached through hooks
# that ui installs.
set(QUORVEL_UNITS "" CACHE INTERNAL "")
set(QUORVEL_UNIT_FOLDERS "" CACHE INTERNAL "")

function(_quorvel_sources out folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
    ${CMAKE_SOURCE_DIR}/${folder}/*.h
    ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${folder}/dialogs/")
  foreach(other ${QUORVEL_UNIT_FOLDERS})
    if(NOT other STREQUAL folder)
      list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${other}/")
    endif()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Every folder of the unit that holds a header, so that "X.h" includes work
# from subfolders too.
function(_quorvel_header_dirs out srcs)
  set(dirs "")
  foreach(s ${srcs})
    if(s MATCHES "\\.h$")
      get_filename_component(d ${s} DIRECTORY)
      list(APPEND dirs ${d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

function(_quorvel_library target srcs deps qt libs)
  add_library(${target} STATIC ${srcs})
  _quorvel_header_dirs(dirs "${srcs}")
  target_include_directories(${target} PUBLIC ${dirs})
  set(qtlibs "")
  foreach(c ${qt})
    list(APPEND qtlibs Qt6::${c})
  endforeach()
  set(unitlibs "")
  foreach(d ${deps})
    list(APPEND unitlibs q_${d})
  endforeach()
  target_link_libraries(${target} PUBLIC ${unitlibs} ${qtlibs} ${libs})
endfunction()

function(quorvel_unit name folder)
  cmake_parse_arguments(U "" "" "DEPS;QT;LIBS" ${ARGN})
  foreach(d ${U_DEPS})
    if(NOT TARGET q_${d})
      message(FATAL_ERROR "unit ${name} depends on ${d}, which is declared later or has no sources")
    endif()
  endforeach()
  _quorvel_sources(srcs ${folder})
  set(has_cpp FALSE)
  foreach(s ${srcs})
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  set(QUORVEL_UNIT_FOLDERS "${QUORVEL_UNIT_FOLDERS};${folder}" CACHE INTERNAL "")
  if(NOT has_cpp)
    return()
  endif()
  _quorvel_library(q_${name} "${srcs}" "${U_DEPS}" "${U_QT}" "${U_LIBS}")
  if(EXISTS ${CMAKE_SOURCE_DIR}/${folder}/unit.cmake)
    # A unit may add the system libraries only it needs.
    include(${CMAKE_SOURCE_DIR}/${folder}/unit.cmake)
  endif()
  set(QUORVEL_UNITS "${QUORVEL_UNITS};${name}|${folder}" CACHE INTERNAL "")

  file(GLOB_RECURSE dsrcs CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/${folder}/dialogs/*.cpp
    ${CMAKE_SOURCE_DIR}/${folder}/dialogs/*.h)
  if(dsrcs)
    _quorvel_library(q_${name}_dialogs "${dsrcs}" "${name};widgets" "Core;Gui;Widgets" "")
    set(QUORVEL_UNITS "${QUORVEL_UNITS};${name}_dialogs|${folder}/dialogs" CACHE INTERNAL "")
  endif()
endfunction()

# Collects every library a target links, directly or through others.
function(_quorvel_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
    endif()
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${prop})
      if(libs)
        foreach(l ${libs})
          # $<LINK_ONLY:x> and other generator expressions around a name.
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          list(APPEND todo ${l})
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The model libraries carry no window code, so that headless tools and the
# collection agent do not either: the configure step fails when one of them
# reaches Qt Widgets through any dependency.
function(quorvel_check_model_units)
  foreach(unit ${ARGN})
    if(NOT TARGET q_${unit})
      continue()
    endif()
    _quorvel_link_closure(q_${unit} closure)
    foreach(forbidden Qt6::Widgets Qt::Widgets Qt6::PrintSupport q_widgets)
      if(forbidden IN_LIST closure)
        message(FATAL_ERROR "model library q_${unit} links ${forbidden}: windows belong in widgets/, "
                            "<unit>/dialogs/ or ui/, reached through a hook")
      endif()
    endforeach()
  endforeach()
endfunction()
