# Run by `cmake --install`: writes orvane.pc for the prefix being installed
# to. In: ORVANE_VERSION, ORVANE_PC_LIBDIR, ORVANE_PC_INCLUDEDIR (relative to
# the prefix unless absolute), ORVANE_PC_TEMPLATE.
cmake_policy(VERSION 3.25)
set(ORVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${ORVANE_PC_${dir}}")
        set(ORVANE_PC_FULL_${dir} "${ORVANE_PC_${dir}}")
    else()
        set(ORVANE_PC_FULL_${dir} "\${prefix}/${ORVANE_PC_${dir}}")
    endif()
endforeach()
if(IS_ABSOLUTE "${ORVANE_PC_LIBDIR}")
    set(pc_file "${ORVANE_PC_LIBDIR}/pkgconfig/orvane.pc")
else()
    set(pc_file "${CMAKE_INSTALL_PREFIX}/${ORVANE_PC_LIBDIR}/pkgconfig/orvane.pc")
endif()
# Written in place rather than staged in the build tree, so that installs
# into several prefixes at once do not share a file.
message(STATUS "Installing: $ENV{DESTDIR}${pc_file}")
configure_file("${ORVANE_PC_TEMPLATE}" "$ENV{DESTDIR}${pc_file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${pc_file}")
