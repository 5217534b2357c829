# One rule for the project's two libraries: kt_add_library(NAME ALIAS SOURCES...).
#
# Each library is shared or static as BUILD_SHARED_LIBS says, carries C++20 as a public
# compile feature, exports only what its headers mark (hidden visibility, inline functions
# hidden too), has a versioned soname, finds the libraries it needs beside itself once
# installed ($ORIGIN), sees its public headers as <doZeraDazivod23/...> and its private
# headers as "ROOM/HEADER.h" from src/, and installs with the package's export set (when
# KT_INSTALL).

include(GNUInstallDirs)

function(kt_add_library name alias)
  add_library(${name} ${ARGN})
  add_library(doZeraDazivod23::${alias} ALIAS ${name})
  target_compile_features(${name} PUBLIC cxx_std_20)
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${PROJECT_SOURCE_DIR}/src)
  # Every symbol resolved at link time; sanitizer runtimes come from the executable instead.
  if(NOT KT_SANITIZE)
    target_link_options(${name} PRIVATE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,--no-undefined>)
  endif()
  if(KT_INSTALL)
    install(TARGETS ${name} EXPORT doZeraDazivod23Targets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()

# Installed programs find the libraries in the prefix they are installed in. Installs
# nothing unless KT_INSTALL.
function(kt_install_program name)
  if(NOT KT_INSTALL)
    return()
  endif()
  file(RELATIVE_PATH to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# A part of a library compiled on its own, so that what the part links (and the include paths
# that come with it) stays out of the library's other sources: an OBJECT library that
# compiles as the library does (its include paths, definitions, options and visibility) and
# whose objects are built into the library. kt_add_library_part(LIBRARY PART SOURCES...);
# link the part's packages to PART, privately.
function(kt_add_library_part library part)
  add_library(${part} OBJECT ${ARGN})
  target_compile_features(${part} PRIVATE cxx_std_20)
  set_target_properties(${part} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${part} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${part} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  target_compile_options(${part} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_OPTIONS>)
  target_link_libraries(${library} PRIVATE ${part})
  # A static library names its parts in its link interface (for the packages they link), so
  # they go into its export set; an OBJECT library installs no files without an OBJECTS
  # destination. A shared library's package does not mention them.
  get_target_property(type ${library} TYPE)
  if(KT_INSTALL AND type STREQUAL "STATIC_LIBRARY")
    install(TARGETS ${part} EXPORT doZeraDazivod23Targets)
  endif()
endfunction()
