# Run by `cmake --install`: installs the host's headers and every header of
# the source tree they include, directly or not, keeping their paths under
# the include root. In: ORVANE_SOURCE_ROOT (src/), ORVANE_HEADER_DESTINATION.
#
# The host's headers are those of host/, the video compositor and the reverse
# video that re-export a host's files, and the main queue through which its
# messages arrive (a host with a run loop of its own installs its queue).
cmake_policy(VERSION 3.25)
file(GLOB todo RELATIVE "${ORVANE_SOURCE_ROOT}" "${ORVANE_SOURCE_ROOT}/host/*.h")
list(APPEND todo postprocess/QZVideoCompositor.h postprocess/QZReverseVideo.h platform/MainQueue.h)
set(headers)
while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST headers)
        continue()
    endif()
    list(APPEND headers ${header})
    file(STRINGS "${ORVANE_SOURCE_ROOT}/${header}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(folder "${header}" DIRECTORY)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" included "${line}")
        # Paths from the source root, or beside the including header;
        # anything else is a system or standard header.
        foreach(candidate "${included}" "${folder}/${included}")
            cmake_path(NORMAL_PATH candidate)
            if(EXISTS "${ORVANE_SOURCE_ROOT}/${candidate}" AND NOT IS_DIRECTORY "${ORVANE_SOURCE_ROOT}/${candidate}")
                list(APPEND todo "${candidate}")
                break()
            endif()
        endforeach()
    endforeach()
endwhile()
list(SORT headers)
foreach(header IN LISTS headers)
    get_filename_component(folder "${header}" DIRECTORY)
    file(INSTALL DESTINATION "${ORVANE_HEADER_DESTINATION}/${folder}" TYPE FILE
        FILES "${ORVANE_SOURCE_ROOT}/${header}")
endforeach()
