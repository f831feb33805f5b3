# The library for other programs: the engine and the C API of
# include/glyphcut/glyphcut.h as a shared and a static library, both named
# glyphcut, both position-independent code with only the API's symbols
# visible. The shared one is linked with the same cross-file inlining as the
# tool; the static one is built without it, so that its objects are plain
# machine code any linker takes.
file(GLOB GLYPHCUT_API_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/api/*.cpp)
set(GLYPHCUT_LIBRARY_SOURCES ${GLYPHCUT_CORE_SOURCES} ${GLYPHCUT_API_SOURCES})

add_library(glyphcut_shared SHARED ${GLYPHCUT_LIBRARY_SOURCES})
add_library(glyphcut_static STATIC ${GLYPHCUT_LIBRARY_SOURCES})
find_package(Threads REQUIRED)
foreach(target glyphcut_shared glyphcut_static)
  target_include_directories(${target}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${target} PRIVATE Threads::Threads)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME glyphcut
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endforeach()
set_target_properties(glyphcut_shared PROPERTIES
  EXPORT_NAME glyphcut
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
# Template code of the standard library keeps default visibility: the
# version script leaves the API's functions the only exported symbols.
target_link_options(glyphcut_shared PRIVATE
  "LINKER:--version-script=${CMAKE_CURRENT_SOURCE_DIR}/cmake/glyphcut.map")
# The C++ runtime goes into the shared library, as into the tool: a program
# that embeds it (a C program, say) then loads no libstdc++ and resolves
# none of its symbols, and the engine's calls into the runtime are direct.
# The version script keeps the runtime's symbols local, so they meet no
# other copy in the program.
if(NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  target_link_options(glyphcut_shared PRIVATE -static-libstdc++ -static-libgcc)
endif()
set_target_properties(glyphcut_shared PROPERTIES
  LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/glyphcut.map)
set_target_properties(glyphcut_static PROPERTIES
  EXPORT_NAME glyphcut_static
  INTERPROCEDURAL_OPTIMIZATION OFF)
# A C program linking the static library needs the C++ runtime.
target_link_libraries(glyphcut_static INTERFACE stdc++ m)

install(TARGETS glyphcut_shared glyphcut_static EXPORT GlyphcutTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/glyphcut/glyphcut.h include/glyphcut/glyphcut.hpp
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/glyphcut)

include(CMakePackageConfigHelpers)
set(GLYPHCUT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Glyphcut)
install(EXPORT GlyphcutTargets NAMESPACE Glyphcut:: DESTINATION ${GLYPHCUT_CMAKE_DIR})
configure_package_config_file(cmake/GlyphcutConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/GlyphcutConfig.cmake INSTALL_DESTINATION ${GLYPHCUT_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/GlyphcutConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/GlyphcutConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/GlyphcutConfigVersion.cmake DESTINATION ${GLYPHCUT_CMAKE_DIR})

# pkg-config: `pkg-config --cflags --libs glyphcut` (add --static for the
# static library).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(GLYPHCUT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
  set(GLYPHCUT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(GLYPHCUT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(GLYPHCUT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# The prefix found from where the file lies, so that an install moved with
# --prefix or DESTDIR still works.
file(RELATIVE_PATH GLYPHCUT_PC_UP /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
string(REGEX REPLACE "/$" "" GLYPHCUT_PC_UP "${GLYPHCUT_PC_UP}")
configure_file(cmake/glyphcut.pc.in ${CMAKE_CURRENT_BINARY_DIR}/glyphcut.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/glyphcut.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
