# cmake -DSOURCE=... -DDESTINATION=... -P ReplaceFile.cmake
# Puts a copy of SOURCE at DESTINATION unless it is already there: the copy is
# written beside it under a temporary name and renamed over it, so a process that
# has the old file mapped keeps reading a whole file.
if(EXISTS "${DESTINATION}")
    file(SHA256 "${SOURCE}" _new)
    file(SHA256 "${DESTINATION}" _old)
    if(_new STREQUAL _old)
        return()
    endif()
endif()
file(COPY_FILE "${SOURCE}" "${DESTINATION}.part")
file(RENAME "${DESTINATION}.part" "${DESTINATION}")
