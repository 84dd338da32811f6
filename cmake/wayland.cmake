# Wayland client code generated at build time by wayland-scanner from protocol XML.
#
#   kemro_wayland_protocol(TARGET XML)
#
# adds XML's client header (NAME-client-protocol.h, NAME being XML's file name without
# .xml) and its interface code to TARGET, in a folder of the build tree that TARGET gets on
# its include path. The code is compiled without our warnings: it is the scanner's.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
    message(FATAL_ERROR "wayland-protocols is not installed (Debian: wayland-protocols)")
endif()
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(kemro_wayland_protocol target xml)
    get_filename_component(name "${xml}" NAME_WE)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
    set(header "${dir}/${name}-client-protocol.h")
    set(code "${dir}/${name}-protocol.c")
    add_custom_command(
        OUTPUT "${header}" "${code}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        COMMAND ${WAYLAND_SCANNER} client-header "${xml}" "${header}"
        COMMAND ${WAYLAND_SCANNER} private-code "${xml}" "${code}"
        DEPENDS "${xml}"
        COMMENT "wayland-scanner: ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE "${header}" "${code}")
    target_include_directories(${target} SYSTEM PRIVATE "${dir}")
endfunction()
