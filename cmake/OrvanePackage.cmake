# The installed package: liborvane.so with the whole engine, the headers a
# host includes (under include/orvane/, with their include paths kept), the
# find_package(Orvane) files with the imported target Orvane::orvane, and
# orvane.pc for pkg-config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Every object of the engine goes into the shared library, whether or not
# something references it: effects, packages and appliers register
# themselves from static tables. The umbrella library already links the
# self-registering archives whole, and the system libraries; the objects of
# the other archives are added one by one (their archives then give
# nothing more).
set(ORVANE_PACKAGE_OBJECTS)
foreach(sub IN LISTS ORVANE_SUBSYSTEMS)
    if(TARGET orvane_${sub} AND NOT sub IN_LIST ORVANE_WHOLE_ARCHIVE_SUBSYSTEMS)
        get_target_property(kind orvane_${sub} TYPE)
        if(kind STREQUAL "STATIC_LIBRARY")
            list(APPEND ORVANE_PACKAGE_OBJECTS $<TARGET_OBJECTS:orvane_${sub}>)
        endif()
    endif()
endforeach()

add_library(orvane_shared SHARED ${ORVANE_PACKAGE_OBJECTS})
target_link_libraries(orvane_shared PRIVATE orvane)
set_target_properties(orvane_shared PROPERTIES
    OUTPUT_NAME orvane
    EXPORT_NAME orvane
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
if(NOT ORVANE_SANITIZE AND NOT ORVANE_TSAN)
    # A host must not find a missing system library only when it links.
    target_link_options(orvane_shared PRIVATE "LINKER:--no-undefined")
endif()
target_include_directories(orvane_shared INTERFACE
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvane>")
target_compile_features(orvane_shared INTERFACE cxx_std_17)

install(TARGETS orvane_shared EXPORT OrvaneTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(ORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvane)
install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION ${ORVANE_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/OrvaneConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/package/OrvaneConfig.cmake
    INSTALL_DESTINATION ${ORVANE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/package/OrvaneConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/package/OrvaneConfig.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/package/OrvaneConfigVersion.cmake
    DESTINATION ${ORVANE_CMAKE_DIR})

# The headers and orvane.pc are worked out when installing: the headers'
# include lists change often and scanning them at configure time would
# re-run the configuration on every such edit; the .pc file names the prefix
# given to `cmake --install --prefix`.
install(CODE "
    set(ORVANE_SOURCE_ROOT \"${PROJECT_SOURCE_DIR}/src\")
    set(ORVANE_HEADER_DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}/orvane\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/package/InstallHeaders.cmake\")
    set(ORVANE_VERSION \"${PROJECT_VERSION}\")
    set(ORVANE_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(ORVANE_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}/orvane\")
    set(ORVANE_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/package/orvane.pc.in\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/package/InstallPkgConfig.cmake\")
")
