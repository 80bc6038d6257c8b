# The Debian packages: `cpack -G DEB` in the build folder (see README.md, "Installing") makes
# `tabscout` (the programs, the man pages, the completions) and, where the Python module is
# built, `python3-tabscout` (the module in /usr/lib/python3/dist-packages, for Debian's
# python3), split as Debian splits a program from its Python binding. Included last, once the
# Python module's folder has said whether it is built.
set(CPACK_PACKAGE_NAME tabscout)
set(CPACK_PACKAGE_VENDOR "the tabscout developers")
set(CPACK_PACKAGE_CONTACT "tabscout developers <tabscout@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find cryptographic algorithms in binaries by their constant tables")
set(CPACK_PACKAGE_DESCRIPTION "tabscout finds implementations of cryptographic algorithms in executables,
libraries, firmware and archives by recognising their constant tables: S-boxes, hash
initial values and round constants, CRC polynomials, elliptic-curve parameters and more.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tabscout)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_TABSCOUT_PACKAGE_NAME tabscout)
# CPack puts the summary above each package's description.
set(CPACK_COMPONENT_TABSCOUT_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENTS_ALL tabscout)
if(TARGET _tabscout)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tabscout)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module is built for one interpreter's ABI (cpython-3XY): the python3 of that version,
  # as dh_python3 writes it.
  math(EXPR next_minor "${TABSCOUT_PYTHON_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${TABSCOUT_PYTHON_VERSION_MAJOR}.${TABSCOUT_PYTHON_VERSION_MINOR}~), python3 (<< ${TABSCOUT_PYTHON_VERSION_MAJOR}.${next_minor}~)")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "The Python 3 module tabscout runs tabscout's engine inside Python: scans of
paths, buffers and file objects without a process to start, each find an object (its
algorithm, confidence, address and section), and runs spread over a Dask cluster.")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/cmake/debian/python3-tabscout.postinst
      ${PROJECT_SOURCE_DIR}/cmake/debian/python3-tabscout.prerm)
endif()
include(CPack)
