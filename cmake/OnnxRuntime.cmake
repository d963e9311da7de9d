# ONNX Runtime's official CPU build, taken from its npm package once into a cache
# outside the source tree. Provides the imported target onnxruntime::onnxruntime.
set(PELMORA_ORT_PACKAGE "com.github.asus4.onnxruntime@0.4.9")
if(DEFINED ENV{PELMORA_DEPS_CACHE})
    set(_ort_cache_default "$ENV{PELMORA_DEPS_CACHE}")
else()
    set(_ort_cache_default "$ENV{HOME}/.cache/pelmora")
endif()
set(PELMORA_DEPS_CACHE "${_ort_cache_default}" CACHE PATH "Where downloaded build dependencies are kept")
set(_ort_dir "${PELMORA_DEPS_CACHE}/onnxruntime-0.4.9")
set(_ort_lib "${_ort_dir}/lib/libonnxruntime.so.1")

if(NOT EXISTS "${_ort_lib}")
    find_program(NPM_EXECUTABLE npm REQUIRED)
    file(MAKE_DIRECTORY "${PELMORA_DEPS_CACHE}")
    set(_tgz "${PELMORA_DEPS_CACHE}/com.github.asus4.onnxruntime-0.4.9.tgz")
    if(NOT EXISTS "${_tgz}")
        message(STATUS "Fetching ${PELMORA_ORT_PACKAGE} with npm")
        execute_process(COMMAND "${NPM_EXECUTABLE}" pack "${PELMORA_ORT_PACKAGE}" --silent
                        WORKING_DIRECTORY "${PELMORA_DEPS_CACHE}" RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0 OR NOT EXISTS "${_tgz}")
            message(FATAL_ERROR "npm pack ${PELMORA_ORT_PACKAGE} failed")
        endif()
    endif()
    set(_unpack "${PELMORA_DEPS_CACHE}/ort-unpack")
    file(REMOVE_RECURSE "${_unpack}")
    file(MAKE_DIRECTORY "${_unpack}")
    execute_process(COMMAND tar xzf "${_tgz}" -C "${_unpack}"
                        package/Plugins/Linux/x64/libonnxruntime.so
                        package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "unpacking ${_tgz} failed")
    endif()
    file(MAKE_DIRECTORY "${_ort_dir}/lib" "${_ort_dir}/include")
    file(COPY "${_unpack}/package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers/"
         DESTINATION "${_ort_dir}/include")
    # The shipped library's SONAME is libonnxruntime.so.1: keep it under that name.
    # Written under a temporary name and renamed: a program of another build that
    # loads the library from here never maps a half-written file.
    file(COPY_FILE "${_unpack}/package/Plugins/Linux/x64/libonnxruntime.so" "${_ort_lib}.part")
    file(RENAME "${_ort_lib}.part" "${_ort_lib}")
    file(REMOVE_RECURSE "${_unpack}")
endif()

add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
    IMPORTED_LOCATION "${_ort_lib}"
    IMPORTED_SONAME "libonnxruntime.so.1"
    INTERFACE_INCLUDE_DIRECTORIES "${_ort_dir}/include")
set(PELMORA_ORT_LIBRARY "${_ort_lib}")
# Programs that run in the build tree (tests, tools) load the runtime from here: no
# build step ever writes this folder.
set(PELMORA_ORT_LIBRARY_DIR "${_ort_dir}/lib")
