# The black-box test of kemro.exe under Wine on a display of its own (run.sh beside this
# file), driven from outside with xdotool and read back from the X server; kemro_probe.exe
# reads the controls' texts and places from another process. Skipped where Wine is not
# installed.
add_executable(kemro_probe ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)
target_link_libraries(kemro_probe PRIVATE kemro_warnings)
add_test(NAME Win32.Window.BlackBox
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/run.sh $<TARGET_FILE:kemro> $<TARGET_FILE:kemro_probe>
        ${PROJECT_BINARY_DIR}/wine/window)
set_tests_properties(Win32.Window.BlackBox PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
    LABELS "wine;blackbox" RESOURCE_LOCK wine_console)
