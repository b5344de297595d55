# What `cmake --install` puts under a prefix: the libraries, the tools, the
# headers a program that logs with wisp includes, a CMake package
# (find_package(wisp) -> wisp::wisp) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers a program includes itself; the install takes them and every
# header of ours they include, so nothing else of the library shows.
set(WISP_ENTRY_HEADERS
  wisp/wisp.Log.h        # the front: loggers by class or name, fmt strings
  wisp/wisp.Modules.h    # module start-up and shutdown
  client/liblogtest.h    # the log client's own API
)
# The tools installed when they are part of the build.
set(WISP_INSTALLED_TOOLS wisp-broker wisp-send wisp-json)

# Headers are under ${prefix}/include/wisp/<folder>/, and that folder is the
# include path, so programs write the same #include lines as the library.
set(WISP_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/wisp)

# Adds to out_var the header rel (relative to the source root) and, through
# its #include "..." lines, every header of ours it reaches.
function(wisp_header_closure rel out_var)
  set(seen ${${out_var}})
  set(todo ${rel})
  while(todo)
    list(POP_FRONT todo current)
    if(current IN_LIST seen)
      continue()
    endif()
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${current})
      message(FATAL_ERROR "installed header ${current} is not in the source tree")
    endif()
    list(APPEND seen ${current})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${current} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND todo ${included})
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

set(WISP_PUBLIC_HEADERS)
foreach(entry IN LISTS WISP_ENTRY_HEADERS)
  wisp_header_closure(${entry} WISP_PUBLIC_HEADERS)
endforeach()
foreach(header IN LISTS WISP_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${WISP_INCLUDE_DIR}/${folder})
endforeach()

# Installed programs find the libraries beside them, wherever the prefix is.
file(RELATIVE_PATH lib_from_bin /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(installed_tools)
foreach(tool IN LISTS WISP_INSTALLED_TOOLS)
  if(TARGET ${tool})
    set_target_properties(${tool} PROPERTIES INSTALL_RPATH "$ORIGIN/${lib_from_bin}")
    list(APPEND installed_tools ${tool})
  endif()
endforeach()

# Every layer is installed (as libwisp_<layer>); wisp::wisp links them all
# in, so a program names that one target.
foreach(layer IN LISTS WISP_LAYERS)
  target_include_directories(${layer} INTERFACE $<INSTALL_INTERFACE:${WISP_INCLUDE_DIR}>)
endforeach()
set_target_properties(${WISP_LAYERS} PROPERTIES VERSION ${PROJECT_VERSION}
                                                SOVERSION ${PROJECT_VERSION_MAJOR}
                                                # each finds the layers below beside it
                                                INSTALL_RPATH "$ORIGIN")

install(TARGETS ${WISP_LAYERS} EXPORT wispTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${WISP_INCLUDE_DIR})
install(TARGETS ${installed_tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(WISP_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wisp)
install(EXPORT wispTargets NAMESPACE wisp:: DESTINATION ${WISP_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/wispConfig.cmake.in
  ${CMAKE_BINARY_DIR}/wispConfig.cmake INSTALL_DESTINATION ${WISP_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/wispConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/wispConfig.cmake ${CMAKE_BINARY_DIR}/wispConfigVersion.cmake
        DESTINATION ${WISP_CMAKE_DIR})

# The prefix is found from the file's own place, so any --prefix works.
file(RELATIVE_PATH WISP_PC_UP /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" WISP_PC_UP "${WISP_PC_UP}")
# Linked by name, top layer first: a program calls into every layer through
# the headers' inline code.
set(WISP_PC_LIBS)
foreach(layer IN LISTS WISP_LAYERS)
  get_target_property(output_name ${layer} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${layer})
  endif()
  list(PREPEND WISP_PC_LIBS -l${output_name})
endforeach()
list(JOIN WISP_PC_LIBS " " WISP_PC_LIBS)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wisp.pc.in ${CMAKE_BINARY_DIR}/wisp.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/wisp.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

include(cmake/WispPackage.cmake)
