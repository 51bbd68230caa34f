# tillora_add_library(<name> [EXCLUDE file ...] [LIBS lib ...] [PCH level])
# EXCLUDE leaves out sources and headers another library of the folder builds (its data modules).
# One static library per folder, built from every source of the folder and of its subfolders
# (programme/seating/, visitors/cards/, orders/terminal/ ...): a new file dropped anywhere below
# the folder is picked up at the next build without editing this list. PCH names the precompiled
# headers (cmake/TilloraPch.cmake); a work area's library has Qt Widgets.
function(tillora_add_library name)
  cmake_parse_arguments(L "" "PCH" "EXCLUDE;LIBS" ${ARGN})
  if(NOT L_PCH)
    set(L_PCH WIDGETS)
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(FILTER srcs INCLUDE REGEX ".*\\.(c|cpp)$")
  if(NOT srcs)
    # A work area without code yet still gives a library the others can link.
    set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${placeholder})
      file(WRITE ${placeholder} "// ${name} has no sources yet.\n")
    endif()
    set(srcs ${placeholder})
  endif()
  file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${L_EXCLUDE})
    list(REMOVE_ITEM hdrs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_link_libraries(${name} PUBLIC ${L_LIBS})
  tillora_precompile(${name} ${L_PCH})
endfunction()

# tillora_add_data_library(<name> FILES file ... [LIBS lib ...])
# The widget-free data modules of a work area: the given sources and headers of the folder, linked
# against the core only (and what LIBS adds). The work area's own library EXCLUDEs the same files.
function(tillora_add_data_library name)
  cmake_parse_arguments(L "" "" "FILES;LIBS" ${ARGN})
  set(files)
  foreach(f ${L_FILES})
    list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  add_library(${name} STATIC ${files})
  target_link_libraries(${name} PUBLIC tillora_core ${L_LIBS})
  tillora_precompile(${name} GUI)
endfunction()
