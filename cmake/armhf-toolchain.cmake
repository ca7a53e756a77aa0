# Cross build for the unit's ARMv7 board (Debian armhf) against a Debian 12
# sysroot in KOLVA_SYSROOT; Qt's build-time tools come from the host
# (QT_HOST_PATH), as does the artwork renderer (KOLVA_HOST_RENDER_ARTWORK).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(KOLVA_DEBIAN_ARCHITECTURE armhf)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

if(NOT KOLVA_SYSROOT)
  message(FATAL_ERROR "KOLVA_SYSROOT must name the armhf sysroot")
endif()
# Compiler checks re-read this file; they need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KOLVA_SYSROOT)
set(CMAKE_SYSROOT ${KOLVA_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${KOLVA_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} ${KOLVA_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
  "${KOLVA_SYSROOT}/usr/lib/arm-linux-gnueabihf/pkgconfig:${KOLVA_SYSROOT}/usr/share/pkgconfig")
