# The Debian package: the two programs, the desktop entry, its icons and the manual page.
# The libraries it needs are read off the binaries (dpkg-shlibdeps); what they load by
# name at run time is declared by hand: the interface font and Qt's Japanese texts.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrim)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Veltrim project <veltrim@invalid>")
set(CPACK_PACKAGE_VENDOR "Veltrim project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lowest stationary states of a particle in a region drawn on a lattice")
# CPack puts the summary above this as the description's first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Draw walls on an N x N lattice with the mouse, or load them from a 24-bit BMP, and\n"
    "compute the lowest eigenvalues and eigenfunctions of the lattice Hamiltonian by\n"
    "inverse subspace iteration, shown pass after pass as colour panels with their\n"
    "energies. The interface is Japanese. veltrim-batch runs the same computation\n"
    "without a window, and computes the exact lowest states at any resolution, written\n"
    "as JSON and NumPy files.")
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
