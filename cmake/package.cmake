# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: the two programs, the desktop entry, its icons, the manual pages,
# and the copyright file and changelog every Debian package carries.
# The libraries it needs are read off the binaries (dpkg-shlibdeps); what they load by
# name at run time is declared by hand: the interface font and Qt's Japanese texts.

# The package's maintainer, who also signs its changelog and is named in its copyright
# file. example.org is a well-formed host that takes no mail: the project has no list of
# its own yet, and this is the one place to name it when it does.
set(VELTRIM_CONTACT "Veltrim project <veltrim@example.org>")

# The changelog's newest entry names the version being packaged; a new version needs
# its entry first.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in CHANGELOG_TOP LIMIT_COUNT 1)
string(REPLACE "." "\\." VERSION_PATTERN ${PROJECT_VERSION})
if(NOT CHANGELOG_TOP MATCHES "^veltrim \\(${VERSION_PATTERN}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog.in: the newest entry is not version ${PROJECT_VERSION}: ${CHANGELOG_TOP}")
endif()
set(DEBIAN_DIR ${CMAKE_BINARY_DIR}/debian)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${DEBIAN_DIR}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${DEBIAN_DIR}/changelog @ONLY)
# Compressed as Debian installs changelogs: best compression, no name or time stamp.
add_custom_command(OUTPUT ${DEBIAN_DIR}/changelog.gz
  COMMAND gzip -9 -n -c ${DEBIAN_DIR}/changelog > ${DEBIAN_DIR}/changelog.gz
  DEPENDS ${DEBIAN_DIR}/changelog
  COMMENT "Compressing the changelog")
add_custom_target(veltrim_changelog ALL DEPENDS ${DEBIAN_DIR}/changelog.gz)
# Debian's place for them, named after the package (GNUInstallDirs' DOCDIR would take
# the project's capitalised name).
install(FILES ${DEBIAN_DIR}/copyright ${DEBIAN_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrim)

# A stripped install (the package's) also drops the compilers' identification notes, as
# Debian strips its own programs; the build tree keeps them.
set(STRIP_NOTES [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program veltrim veltrim-batch)
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/${program}")
      if(EXISTS "${path}")
        execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note "${path}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])
string(CONFIGURE "${STRIP_NOTES}" STRIP_NOTES @ONLY)
install(CODE "${STRIP_NOTES}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELTRIM_CONTACT}")
set(CPACK_PACKAGE_VENDOR "Veltrim project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lowest stationary states of a particle in a region drawn on a lattice")
# CPack puts the summary above this as the description's first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Draw walls on an N x N lattice with the mouse, or load them from a 24-bit\n"
    "BMP, and compute the lowest eigenvalues and eigenfunctions of the lattice\n"
    "Hamiltonian by inverse subspace iteration, shown pass after pass as colour\n"
    "panels with their energies. The interface is Japanese. veltrim-batch runs\n"
    "the same computation without a window, and computes the exact lowest states\n"
    "at any resolution, written as JSON and NumPy files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, qt6-translations-l10n")
# The exact solver runs on any BLAS; veltrim-batch --exact is several times faster on
# OpenBLAS than on the reference one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libopenblas0-pthread")
include(CPack)
