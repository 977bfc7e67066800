# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages, one for each install component (tools/package builds them):
#   veltrim         (programs)     the two programs, the desktop entry, its icons, the manual pages
#   libveltrim1     (library)      the shared library libveltrim.so.1
#   libveltrim-dev  (development)  the headers, the libveltrim.so link, the CMake package
#                                  and the pkg-config file
#   python3-veltrim (python)       the Python module veltrim, for the python3 it was built for
# Each carries the copyright file and the changelog, as every Debian package does. The
# libraries a package needs are read off its binaries (dpkg-shlibdeps); the packages of
# this build are named by hand with this exact version, and so is what the programs load
# by name at run time: the interface font and Qt's Japanese texts.
# A further package is one more install component and one more veltrim_deb_package().

# The packages' maintainer, who also signs their changelog and is named in their
# copyright file. example.org is a well-formed host that takes no mail: the project has
# no list of its own yet, and this is the one place to name it when it does.
set(VELTRIM_CONTACT "Veltrim project <veltrim@example.org>")

# The changelog's newest entry names the version being packaged; a new version needs
# its entry first. All the packages share it: they are built from one source, veltrim.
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

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME veltrim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELTRIM_CONTACT}")
set(CPACK_PACKAGE_VENDOR "Veltrim project")
# No CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put it above every package's own
# description; each package's first line is its own.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE veltrim)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs need libveltrim.so.1, which no installed package provides while it is
# being packaged: dpkg-shlibdeps finds it in the build tree, and the dependency on
# libveltrim1 is named below.
get_target_property(LIBRARY_BUILD_DIR libveltrim LIBRARY_OUTPUT_DIRECTORY)
if(NOT LIBRARY_BUILD_DIR)
  get_target_property(LIBRARY_BUILD_DIR libveltrim BINARY_DIR)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${LIBRARY_BUILD_DIR})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENTS_ALL)

# veltrim_deb_package(<component> <package> SECTION <section> SUMMARY <line>
#                     DESCRIPTION <paragraph> [DEPENDS <dep>...] [RECOMMENDS <dep>...]
#                     [CONTROL <file>...])
# Makes the install component <component> the Debian package <package>, with its
# copyright file and changelog in /usr/share/doc/<package>. SUMMARY is the description's
# first line, DESCRIPTION the rest (lines of at most 80 columns); DEPENDS come before
# what dpkg-shlibdeps finds; CONTROL are extra files of the control member.
macro(veltrim_deb_package component package)
  cmake_parse_arguments(DEB "" "SECTION;SUMMARY" "DESCRIPTION;DEPENDS;RECOMMENDS;CONTROL" ${ARGN})
  list(JOIN DEB_DESCRIPTION "" DEB_DESCRIPTION)
  string(TOUPPER ${component} DEB_COMPONENT)
  list(APPEND CPACK_COMPONENTS_ALL ${component})
  set(CPACK_DEBIAN_${DEB_COMPONENT}_PACKAGE_NAME ${package})
  set(CPACK_DEBIAN_${DEB_COMPONENT}_PACKAGE_SECTION ${DEB_SECTION})
  set(CPACK_DEBIAN_${DEB_COMPONENT}_DESCRIPTION "${DEB_SUMMARY}\n${DEB_DESCRIPTION}")
  if(DEB_DEPENDS)
    list(JOIN DEB_DEPENDS ", " CPACK_DEBIAN_${DEB_COMPONENT}_PACKAGE_DEPENDS)
  endif()
  if(DEB_RECOMMENDS)
    list(JOIN DEB_RECOMMENDS ", " CPACK_DEBIAN_${DEB_COMPONENT}_PACKAGE_RECOMMENDS)
  endif()
  if(DEB_CONTROL)
    set(CPACK_DEBIAN_${DEB_COMPONENT}_PACKAGE_CONTROL_EXTRA ${DEB_CONTROL})
  endif()
  install(FILES ${DEBIAN_DIR}/copyright ${DEBIAN_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endmacro()

get_target_property(LIBRARY_SOVERSION libveltrim SOVERSION)
set(LIBRARY_PACKAGE libveltrim${LIBRARY_SOVERSION})
# The programs use the library's insides as well as its public interface, and the
# development files describe exactly this build of it: both want this very version. A
# program built on the public interface alone takes a later one of the same soname too
# (the shlibs file below).
set(WITH_LIBRARY "${LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")

veltrim_deb_package(programs veltrim SECTION science
  SUMMARY "lowest stationary states of a particle in a region drawn on a lattice"
  DESCRIPTION
    "Draw walls on an N x N lattice with the mouse, or load them from a 24-bit\n"
    "BMP, and compute the lowest eigenvalues and eigenfunctions of the lattice\n"
    "Hamiltonian by inverse subspace iteration, shown pass after pass as colour\n"
    "panels with their energies. The interface is Japanese. veltrim-batch runs\n"
    "the same computation without a window, and computes the exact lowest states\n"
    "at any resolution, written as JSON and NumPy files."
  DEPENDS "${WITH_LIBRARY}" fonts-ipafont-gothic qt6-translations-l10n)

# The shlibs file (written for the packages with a shared library, which is this one)
# tells dpkg-shlibdeps what a program built on libveltrim.so.1 depends on: this version
# of libveltrim1 or a later one. The library goes into the loader's cache by dpkg's
# ldconfig trigger, not by maintainer scripts. The exact solver runs on any BLAS;
# veltrim-batch --exact is several times faster on OpenBLAS than on the reference one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
veltrim_deb_package(library ${LIBRARY_PACKAGE} SECTION libs
  SUMMARY "lowest stationary states of a particle on a lattice - shared library"
  DESCRIPTION
    "The computing engine of Veltrim as a C++ library: the exact lowest states\n"
    "of a particle in a region drawn on an N x N lattice, with the facts that\n"
    "certify them, and wave packets moving through the region.\n"
    "\n"
    "This package holds the shared library. The programs are in veltrim, what\n"
    "is needed to build programs on the library in libveltrim-dev."
  RECOMMENDS libopenblas0-pthread
  CONTROL ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)

veltrim_deb_package(development libveltrim-dev SECTION libdevel
  SUMMARY "lowest stationary states of a particle on a lattice - development files"
  DESCRIPTION
    "The computing engine of Veltrim as a C++ library: the exact lowest states\n"
    "of a particle in a region drawn on an N x N lattice, with the facts that\n"
    "certify them, and wave packets moving through the region.\n"
    "\n"
    "This package holds what is needed to build programs on the library: the\n"
    "C++ headers, the link libveltrim.so, the CMake package Veltrim (target\n"
    "Veltrim::veltrim) and the pkg-config file veltrim."
  DEPENDS "${WITH_LIBRARY}")

# The module is built on the public interface alone, so it takes a later libveltrim1 as a
# program built on it does; its extension is of one Python version's ABI, the one python3
# of this build runs. pybind11 reaches NumPy through Python, not through its C headers:
# python3-numpy of any version will do. The bytecode is compiled at installation by
# py3compile and removed by py3clean, as for Debian's own Python packages.
if(TARGET _veltrim)
  set(PY "${VELTRIM_PYTHON_MAJOR}.${VELTRIM_PYTHON_MINOR}")
  math(EXPR PY_NEXT "${VELTRIM_PYTHON_MINOR} + 1")
  veltrim_deb_package(python python3-veltrim SECTION python
    SUMMARY "lowest stationary states of a particle on a lattice - Python 3 module"
    DESCRIPTION
      "The computing engine of Veltrim as the Python module veltrim: the exact\n"
      "lowest states of a particle in a region drawn on an N x N lattice, with the\n"
      "facts that certify them, level statistics and wave packets moving through\n"
      "the region, as NumPy arrays, computed with the interpreter free."
    DEPENDS "${LIBRARY_PACKAGE} (>= ${PROJECT_VERSION})" "python3 (>= ${PY}~)"
            "python3 (<< ${VELTRIM_PYTHON_MAJOR}.${PY_NEXT})" python3-numpy
    CONTROL ${CMAKE_CURRENT_LIST_DIR}/debian/python3-veltrim/postinst
            ${CMAKE_CURRENT_LIST_DIR}/debian/python3-veltrim/prerm)
endif()

# A stripped install (the packages') also drops the compilers' identification notes, as
# Debian strips its own binaries; the build tree keeps them. Each component strips its
# own files, so that a package's install finds them.
set(STRIP_NOTES [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file @STRIP_FILES@)
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}")
      if(EXISTS "${path}")
        execute_process(COMMAND "@CMAKE_OBJCOPY@" --remove-section=.comment --remove-section=.note "${path}"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()
    endforeach()
  endif()
]])
set(STRIP_FILES ${CMAKE_INSTALL_BINDIR}/veltrim ${CMAKE_INSTALL_BINDIR}/veltrim-batch)
string(CONFIGURE "${STRIP_NOTES}" STRIP_CODE @ONLY)
install(CODE "${STRIP_CODE}" COMPONENT programs)
set(STRIP_FILES ${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:libveltrim>)
string(CONFIGURE "${STRIP_NOTES}" STRIP_CODE @ONLY)
install(CODE "${STRIP_CODE}" COMPONENT library)
if(TARGET _veltrim)
  set(STRIP_FILES ${VELTRIM_PYTHON_INSTALL_DIR}/veltrim/$<TARGET_FILE_NAME:_veltrim>)
  string(CONFIGURE "${STRIP_NOTES}" STRIP_CODE @ONLY)
  install(CODE "${STRIP_CODE}" COMPONENT python)
endif()

# CPack writes a postinst and a postrm that run ldconfig into a package with a shared
# library; lintian wants dpkg's trigger instead, which cmake/debian/triggers is. The
# script takes the two scripts out of such a package again.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/ldconfig-trigger.cmake)
include(CPack)
