# The Debian package: `cpack --config <build>/CPackConfig.cmake` in a configured build
# writes kemro_<version>_<arch>.deb with everything `cmake --install` puts under /usr.
#
# The shared-library dependencies (Qt 6, the XCB libraries, the C++ runtime) are computed
# by dpkg-shlibdeps from the installed executable. Two run-time needs are no library the
# executable links, so they are named here: the Qt platform plugins that open the X11
# display, and the Japanese fonts every text of the window is set in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kemro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The kemro developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live screen colour sampler")
set(CPACK_PACKAGE_HOMEPAGE_URL https://github.com/kemro/kemro)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The kemro developers <kemro@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long description; CPack puts the summary line above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kemro shows a 320 x 240 copy of the screen around a chosen point, renewed on a
timer, with nine sampling boxes outlined on it. It shows every box's average
colour as a swatch and the selected box's red, green and blue values in
hexadecimal. Its texts are Japanese. It copies the screen on X11, on Wayland
compositors with the wlroots screen copy (tried on sway, labwc, cage and
phoc), and on GNOME and KDE Plasma through the ScreenCast portal and
PipeWire.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Merged with the computed dependencies (which bring libwayland-client0). Qt loads its
# platform plugins at run time: xcb's is in qt6-qpa-plugins, wayland's in qt6-wayland. The
# portal's stream opens PipeWire's library only when it is used (Debian 13 names its
# package with t64, Debian 12 without).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic, qt6-qpa-plugins, qt6-wayland, libpipewire-0.3-0t64 | libpipewire-0.3-0")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)

include(CPack)
