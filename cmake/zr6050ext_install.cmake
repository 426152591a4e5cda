# cmake --install: the two shared libraries, the public header, the
# instrument interfaces under link/, the virtual tester's control headers,
# the command line, a CMake package (find_package(zr6050ext) gives
# zr6050ext::zr6050ext and zr6050ext::emu) and a pkg-config file.
#
# Installed layout (prefix P):
#   P/lib/libzr6050ext.so, libzr6050emu.so   (Windows: bin/*.dll, lib/*.dll.a)
#   P/include/zr6050ext/zr6050ext.h           #include "zr6050ext/zr6050ext.h"
#   P/include/zr6050ext/link/*.h              #include "zrapi.h"
#   P/include/zr6050ext/emulator/control/*.h  #include "control/zremu_dut.h"
#   P/lib/cmake/zr6050ext/, P/lib/pkgconfig/zr6050ext.pc
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The extension library finds the virtual tester beside itself.
if(NOT WIN32)
  set_target_properties(zr6050ext zr6050emu PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
install(TARGETS zr6050ext zr6050emu
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zr6050ext/zr6050ext.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zr6050ext)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/link/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zr6050ext/link
        FILES_MATCHING PATTERN "*.h")
# The control interface only; the tester's internal headers stay behind.
file(GLOB ZR_CONTROL_HEADERS ${PROJECT_SOURCE_DIR}/emulator/control/zremu_*.h)
install(FILES ${ZR_CONTROL_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zr6050ext/emulator/control)

set(ZR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zr6050ext)
if(WIN32)
  set(ZR_EXT_FILE ${CMAKE_INSTALL_BINDIR}/zr6050ext.dll)
  set(ZR_EMU_FILE ${CMAKE_INSTALL_BINDIR}/zr6050emu.dll)
  set(ZR_EXT_IMPLIB ${CMAKE_INSTALL_LIBDIR}/libzr6050ext.dll.a)
  set(ZR_EMU_IMPLIB ${CMAKE_INSTALL_LIBDIR}/libzr6050emu.dll.a)
else()
  set(ZR_EXT_FILE ${CMAKE_INSTALL_LIBDIR}/libzr6050ext.so)
  set(ZR_EMU_FILE ${CMAKE_INSTALL_LIBDIR}/libzr6050emu.so)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zr6050extConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/package/zr6050extConfig.cmake
                              INSTALL_DESTINATION ${ZR_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR ZR_EXT_FILE ZR_EMU_FILE)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/zr6050extConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/zr6050extConfig.cmake
              ${CMAKE_BINARY_DIR}/package/zr6050extConfigVersion.cmake
        DESTINATION ${ZR_CMAKE_DIR})

file(RELATIVE_PATH ZR_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" ZR_PC_TO_PREFIX "${ZR_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/zr6050ext.pc.in ${CMAKE_BINARY_DIR}/package/zr6050ext.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/zr6050ext.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(ZR_BUILD_TESTS AND NOT WIN32 AND NOT ZR_SANITIZE)
  # Installs the build into a scratch prefix and builds a small C program
  # against it with find_package and with pkg-config, then runs both.
  add_test(NAME install.find_package_and_pkg_config
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR}/tests/install/consumer)
endif()
