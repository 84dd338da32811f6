# kemro.exe: the Windows entry (main_win32.cpp) over the GDI desktop and the Win32 front
# end, with its resources: the icon, the version and the manifest.

# The icon, drawn by core/icon_art.cpp and written as an .ico by data/ico_export.cpp, both
# built for this machine (plain C++, with its own compiler) and run here at build time.
find_program(KEMRO_HOST_CXX NAMES c++ g++ DOC "The C++ compiler of the machine that builds")
if(NOT KEMRO_HOST_CXX)
    message(FATAL_ERROR "No C++ compiler for this machine (Debian: g++): the icon is drawn "
        "at build time by a program built with it")
endif()
set(ico_sources ${PROJECT_SOURCE_DIR}/core/icon_art.cpp ${PROJECT_SOURCE_DIR}/data/ico_file.cpp
    ${PROJECT_SOURCE_DIR}/data/ico_export.cpp)
set(ico_tool ${CMAKE_CURRENT_BINARY_DIR}/ico_export_host)
set(KEMRO_ICO ${CMAKE_CURRENT_BINARY_DIR}/kemro.ico)
add_custom_command(OUTPUT ${ico_tool}
    COMMAND ${KEMRO_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}
        ${ico_sources} -o ${ico_tool}
    DEPENDS ${ico_sources} ${PROJECT_SOURCE_DIR}/core/icon_art.h
        ${PROJECT_SOURCE_DIR}/data/ico_file.h
    COMMENT "Building the icon writer for this machine"
    VERBATIM)
add_custom_command(OUTPUT ${KEMRO_ICO}
    COMMAND ${ico_tool} ${KEMRO_ICO}
    DEPENDS ${ico_tool}
    COMMENT "Drawing kemro.ico (32x32 and 16x16, 16 colours)"
    VERBATIM)
add_custom_target(kemro_ico_file DEPENDS ${KEMRO_ICO})

# The version resource's four numbers, from project()'s VERSION.
foreach(part MAJOR MINOR PATCH TWEAK)
    set(v ${PROJECT_VERSION_${part}})
    if("${v}" STREQUAL "")
        set(v 0)
    endif()
    list(APPEND version_parts ${v})
endforeach()
list(JOIN version_parts "," KEMRO_VERSION_QUAD)
list(JOIN version_parts "." KEMRO_VERSION_QUAD_DOTS)
string(TOLOWER "${PROJECT_DESCRIPTION}" KEMRO_DESCRIPTION)
set(KEMRO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/kemro.manifest)
configure_file(kemro.manifest.in ${KEMRO_MANIFEST} @ONLY)
configure_file(kemro.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kemro.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/kemro.rc PROPERTIES
    OBJECT_DEPENDS "${KEMRO_ICO};${KEMRO_MANIFEST}")

add_executable(kemro WIN32 main_win32.cpp ${CMAKE_CURRENT_BINARY_DIR}/kemro.rc)
add_dependencies(kemro kemro_ico_file)
target_link_libraries(kemro PRIVATE kemro_command_line kemro_sample kemro_gdi kemro_warnings
    shell32)
# The Win32 front end, where the tree has it; without it kemro.exe runs --sample, --help and
# --version and says that the window is not built.
if(TARGET kemro_win32 AND EXISTS ${PROJECT_SOURCE_DIR}/win32/run_window.h)
    target_link_libraries(kemro PRIVATE kemro_win32)
    target_compile_definitions(kemro PRIVATE KEMRO_HAVE_WINDOW=1)
endif()
install(TARGETS kemro RUNTIME DESTINATION .)
