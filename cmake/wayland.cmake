# Wayland code generated at build time by wayland-scanner from protocol XML.
#
#   kemro_wayland_protocol(TARGET XML [SERVER])
#
# adds XML's client header (NAME-client-protocol.h, NAME being XML's file name without
# .xml), with SERVER its server header too (NAME-server-protocol.h), and its interface code
# to TARGET, in a folder of the build tree that TARGET gets on its include path. The code
# is compiled without our warnings: it is the scanner's.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
    message(FATAL_ERROR "wayland-protocols is not installed (Debian: wayland-protocols)")
endif()
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

function(kemro_wayland_protocol target xml)
    cmake_parse_arguments(PARSE_ARGV 2 arg "SERVER" "" "")
    get_filename_component(name "${xml}" NAME_WE)
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols")
    set(header "${dir}/${name}-client-protocol.h")
    set(code "${dir}/${name}-protocol.c")
    set(outputs "${header}" "${code}")
    set(commands COMMAND ${WAYLAND_SCANNER} client-header "${xml}" "${header}")
    if(arg_SERVER)
        set(server "${dir}/${name}-server-protocol.h")
        list(APPEND outputs "${server}")
        list(APPEND commands COMMAND ${WAYLAND_SCANNER} server-header "${xml}" "${server}")
    endif()
    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
        ${commands}
        COMMAND ${WAYLAND_SCANNER} private-code "${xml}" "${code}"
        DEPENDS "${xml}"
        COMMENT "wayland-scanner: ${name}"
        VERBATIM)
    target_sources(${target} PRIVATE ${outputs})
    target_include_directories(${target} SYSTEM PRIVATE "${dir}")
endfunction()
