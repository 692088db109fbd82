# Run by `cmake --install`: writes orvane.pc for the prefix being installed
# to. In: ORVANE_VERSION, ORVANE_PC_LIBDIR, ORVANE_PC_INCLUDEDIR (relative to
# the prefix unless absolute), ORVANE_PC_TEMPLATE, ORVANE_PC_STAGE.
# Install scripts run under the oldest policies unless told otherwise.
cmake_policy(VERSION 3.25)
set(ORVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE "${ORVANE_PC_${dir}}")
        set(ORVANE_PC_FULL_${dir} "${ORVANE_PC_${dir}}")
    else()
        set(ORVANE_PC_FULL_${dir} "\${prefix}/${ORVANE_PC_${dir}}")
    endif()
endforeach()
configure_file("${ORVANE_PC_TEMPLATE}" "${ORVANE_PC_STAGE}/orvane.pc" @ONLY)
if(IS_ABSOLUTE "${ORVANE_PC_LIBDIR}")
    set(pc_destination "${ORVANE_PC_LIBDIR}/pkgconfig")
else()
    set(pc_destination "${CMAKE_INSTALL_PREFIX}/${ORVANE_PC_LIBDIR}/pkgconfig")
endif()
file(INSTALL DESTINATION "${pc_destination}" TYPE FILE FILES "${ORVANE_PC_STAGE}/orvane.pc")
