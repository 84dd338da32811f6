# kemro.exe: the Windows entry (main_win32.cpp) over the GDI desktop and the Win32 front
# end, with its resources: the icon, the version and the manifest.
add_executable(kemro WIN32 main_win32.cpp)
target_link_libraries(kemro PRIVATE kemro_command_line kemro_sample kemro_gdi kemro_warnings
    shell32)
# The Win32 front end, where the tree has it; without it kemro.exe runs --sample, --help and
# --version and says that the window is not built.
if(TARGET kemro_win32 AND EXISTS ${PROJECT_SOURCE_DIR}/win32/run_window.h)
    target_link_libraries(kemro PRIVATE kemro_win32)
    target_compile_definitions(kemro PRIVATE KEMRO_HAVE_WINDOW=1)
endif()
install(TARGETS kemro RUNTIME DESTINATION .)
