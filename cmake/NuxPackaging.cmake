# Debian packages through CPack (cpack --config build/release/CPackConfig.cmake):
#   libnux       the library and its digest file
#   libnux-dev   the header, the link name, nux.pc and the CMake package
#   nux-tools    the nux command
#   python3-nux  the Python package (python/nux), in Debian's dist-packages
# The dependencies are written here rather than found by dpkg-shlibdeps, so
# that packaging needs no more than CMake.

# The Python package: only in a package (or an install of that component),
# not in a plain `cmake --install`, whose prefix need not be a Python one.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/nux/
        DESTINATION lib/python3/dist-packages/nux
        COMPONENT python EXCLUDE_FROM_ALL
        FILES_MATCHING PATTERN "*.py" PATTERN "py.typed"
        PATTERN "__pycache__" EXCLUDE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nux)
set(CPACK_PACKAGE_VENDOR "nux")
set(CPACK_PACKAGE_CONTACT "nux developers <nux@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nux cryptographic module")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_COMPONENTS_ALL libnux dev tools python)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)

set(nux_same "libnux (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBNUX_PACKAGE_NAME libnux)
set(CPACK_DEBIAN_LIBNUX_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1 (>= 3.0)")
# The loader's cache learns of the library when the package is installed.
file(WRITE ${CMAKE_BINARY_DIR}/debian-libnux/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBNUX_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian-libnux/triggers)
set(CPACK_DEBIAN_LIBNUX_DESCRIPTION
    "The shared library libnux.so.2 of the nux cryptographic module, with the\ndigest file its power-up integrity test reads.")
set(CPACK_DEBIAN_DEV_PACKAGE_NAME libnux-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${nux_same}")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "The development files of the nux cryptographic module: nux_api.h, the link\nname, nux.pc and the CMake package (find_package(nux)).")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME nux-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${nux_same}, libc6 (>= 2.34), libstdc++6 (>= 12)")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
    "The nux command of the nux cryptographic module: digests, MACs, ciphers,\nrandom bytes, public keys and signatures.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-nux)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.9), ${nux_same}")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "The nux package over ctypes: hashes, MACs, ciphers, random bytes and\npublic-key operations of the nux cryptographic module, in the shape of\nhashlib and hmac.")
include(CPack)
