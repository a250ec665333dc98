# Install rules, the exported CMake package (find_package(Tavora) gives
# Tavora::tavora) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS tavora EXPORT TavoraTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/tavora DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT TavoraTargets NAMESPACE Tavora:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavora)

configure_package_config_file(cmake/TavoraConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/TavoraConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavora)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TavoraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TavoraConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TavoraConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Tavora)

# The prefix is found from where the file lies (pkg-config's ${pcfiledir}),
# so a tree installed with --prefix P, or moved afterwards, stays right.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TAVORA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  message(WARNING "an absolute CMAKE_INSTALL_LIBDIR makes tavora.pc name a fixed prefix")
else()
  file(RELATIVE_PATH _pc_up "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" _pc_up "${_pc_up}")
  set(TAVORA_PC_PREFIX "\${pcfiledir}/${_pc_up}")
endif()
configure_file(cmake/tavora.pc.in ${CMAKE_CURRENT_BINARY_DIR}/tavora.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tavora.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
