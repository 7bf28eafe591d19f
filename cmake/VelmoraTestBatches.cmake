# The test programs compile their files a few at a time, each batch one translation unit: most of a
# test file's compile time is the inline code and templates of JUCE and GoogleTest it instantiates and
# generates again in every file, which a batch does once for all of its files. The check builds
# (sanitizers, ThreadSanitizer, fuzzing) batch the layer libraries and the benchmark program the same
# way (velmora_check_batches): their files load the precompiled header and generate JUCE's inline code
# once per batch instead of once per file. Release builds compile every layer file by itself.
#
# The batch files are written here, into the build folder, and include their files by their path from
# the source root (an include directory of every test program), so that a batch's text, and so what the
# compiler cache hashes, is the same in every clone whatever its folder. A batch holds files of one
# folder only (a folder's files test one subject and share its helpers), and a file keeps its own name
# and line in every error and in the tests' own failure reports.
#
# A batch puts its files' names declared at namespace scope (anonymous namespaces, static functions,
# a named namespace's helpers) side by side: files declaring the same name, whose calls could bind to a
# neighbour's overload, are kept in different batches, and so is a file declaring a name for itself from
# one whose headers declare it. cmake/file_local_names.py finds those names in every batched file (and
# the project headers it includes) when the build is configured; cmake/VelmoraTestBatchesApart.cmake adds the sets it
# cannot see (a namespace alias hiding another). A using-directive or a macro at file scope reaches
# every file after it: such a file goes last in its batch, one to a batch.
# A file with compile definitions or options of its own compiles alone, so that it keeps them.
# Measured on the sanitizer build (job time of the test objects): single files 1674 s, batches of up to
# six 913 s, of up to eight 875 s (most batches then compile in 5 to 25 s, none long enough to be the
# tail of a two-core build).
# VELMORA_TEST_BATCHES=OFF compiles every file by itself.
option(VELMORA_TEST_BATCHES "Compile the test programs' files (and the check builds' layers and benchmarks) in batches" ON)
set(VELMORA_TEST_BATCH_FILES 8 CACHE STRING "Most files a batch holds")
if(VELMORA_TEST_BATCHES)
    find_package(Python3 COMPONENTS Interpreter REQUIRED)
endif()

# Files that must not share a batch: each call names files of one folder (by name, without ".cpp")
# of which none may share a batch with another; with FROM, none of the files before it may share a
# batch with one after it (the files on one side may share one).
function(velmora_test_apart folder)
    get_property(id GLOBAL PROPERTY velmora_test_apart_count)
    if(NOT id)
        set(id 0)
    endif()
    math(EXPR next "${id} + 1")
    set_property(GLOBAL PROPERTY velmora_test_apart_count ${next})
    # Each file carries a mark into its batch and cannot join a batch holding a mark it excludes.
    if("FROM" IN_LIST ARGN)
        set(carry apart${id}a)
        set(exclude apart${id}b)
    else()
        set(carry apart${id})
        set(exclude apart${id})
    endif()
    foreach(name IN LISTS ARGN)
        if(name STREQUAL "FROM")
            set(carry apart${id}b)
            set(exclude apart${id}a)
            continue()
        endif()
        if(NOT EXISTS "${CMAKE_SOURCE_DIR}/${folder}/${name}.cpp")
            message(FATAL_ERROR "velmora_test_apart: ${folder}/${name}.cpp does not exist")
        endif()
        set_property(GLOBAL APPEND PROPERTY "velmora_test_carry:${folder}/${name}.cpp" ${carry})
        set_property(GLOBAL APPEND PROPERTY "velmora_test_exclude:${folder}/${name}.cpp" ${exclude})
    endforeach()
endfunction()
include(VelmoraTestBatchesApart)

# Replaces the .cpp files of target by batches of files of one folder each: a folder of n files is cut
# into ceil(n / VELMORA_TEST_BATCH_FILES) batches, each file, the largest first, going to the smallest
# batch (in bytes) with room that holds no file it must stay apart from (or to a batch of its own).
function(velmora_batches target)
    if(NOT VELMORA_TEST_BATCHES OR VELMORA_TEST_BATCH_FILES LESS 2)
        return()
    endif()
    get_target_property(target_source_dir ${target} SOURCE_DIR)
    get_target_property(target_binary_dir ${target} BINARY_DIR)
    set(batch_dir "${target_binary_dir}/${target}_batches")
    get_target_property(sources ${target} SOURCES)
    set(folders)
    set(scanned)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${target_source_dir}/${source}")
        endif()
        file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
        if(relative MATCHES "^\\.\\./" OR relative MATCHES "_batches/")
            continue()
        endif()
        get_source_file_property(definitions "${source}" TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
        get_source_file_property(options "${source}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(definitions OR options)
            continue()
        endif()
        get_filename_component(folder "${relative}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${folder}" key)
        if(NOT key IN_LIST folders)
            list(APPEND folders ${key})
            set(folder_${key})
        endif()
        # Sorted by size, largest first: zero-padded sizes sort as text.
        file(SIZE "${source}" size)
        string(LENGTH "${size}" digits)
        math(EXPR pad "12 - ${digits}")
        string(REPEAT "0" ${pad} zeros)
        list(APPEND folder_${key} "${zeros}${size}|${relative}")
        list(APPEND scanned "${source}")
    endforeach()

    # Files of one folder declaring the same name at namespace scope stay apart.
    if(scanned)
        execute_process(
            COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/file_local_names.py"
                "${CMAKE_SOURCE_DIR}" ${scanned}
            OUTPUT_VARIABLE shared RESULT_VARIABLE failed ERROR_VARIABLE errors)
        if(failed)
            message(FATAL_ERROR "cmake/file_local_names.py failed for ${target}: ${errors}")
        endif()
        string(REPLACE "\n" ";" shared "${shared}")
        foreach(line IN LISTS shared)
            if(line STREQUAL "")
                continue()
            endif()
            string(REPLACE "|" ";" fields "${line}")
            list(GET fields 0 shared_folder)
            list(GET fields 2 shared_files)
            string(REPLACE "," ";" shared_files "${shared_files}")
            # A fourth field: files whose headers declare a name the first files declare for themselves.
            list(LENGTH fields count)
            if(count GREATER 3)
                list(GET fields 3 reaching_files)
                string(REPLACE "," ";" reaching_files "${reaching_files}")
                velmora_test_apart("${shared_folder}" ${shared_files} FROM ${reaching_files})
            else()
                velmora_test_apart("${shared_folder}" ${shared_files})
            endif()
        endforeach()
    endif()

    set(batches)
    foreach(key IN LISTS folders)
        set(entries ${folder_${key}})
        list(SORT entries ORDER DESCENDING)
        list(LENGTH entries count)
        if(count LESS 2)
            continue()
        endif()
        math(EXPR wanted "(${count} + ${VELMORA_TEST_BATCH_FILES} - 1) / ${VELMORA_TEST_BATCH_FILES}")
        set(n 0)
        set(open)
        foreach(entry IN LISTS entries)
            string(REPLACE "|" ";" entry "${entry}")
            list(GET entry 0 size)
            list(GET entry 1 relative)
            math(EXPR size "${size}")
            get_property(carry GLOBAL PROPERTY "velmora_test_carry:${relative}")
            get_property(exclude GLOBAL PROPERTY "velmora_test_exclude:${relative}")
            file(STRINGS "${CMAKE_SOURCE_DIR}/${relative}" leaks REGEX "^(    )?using namespace |^#define ")
            if(leaks)
                list(APPEND carry leaks)
                list(APPEND exclude leaks)
            endif()
            set(chosen)
            # The largest files open the batches wanted; the others join one, or open another.
            if(n LESS wanted)
                set(open_batches)
            else()
                set(open_batches ${open})
            endif()
            foreach(batch IN LISTS open_batches)
                list(LENGTH files_${batch} held)
                if(last_${batch})
                    math(EXPR held "${held} + 1")
                endif()
                if(held GREATER_EQUAL VELMORA_TEST_BATCH_FILES)
                    continue()
                endif()
                set(clash FALSE)
                foreach(mark IN LISTS exclude)
                    if(mark IN_LIST marks_${batch})
                        set(clash TRUE)
                    endif()
                endforeach()
                if(NOT clash AND (NOT chosen OR bytes_${batch} LESS bytes_${chosen}))
                    set(chosen ${batch})
                endif()
            endforeach()
            if(NOT chosen)
                math(EXPR n "${n} + 1")
                set(chosen ${n})
                list(APPEND open ${n})
                set(bytes_${n} 0)
                set(files_${n})
                set(marks_${n})
                set(last_${n})
            endif()
            math(EXPR bytes_${chosen} "${bytes_${chosen}} + ${size}")
            list(APPEND marks_${chosen} ${carry})
            if(leaks)
                set(last_${chosen} "${relative}")
            else()
                list(APPEND files_${chosen} "${relative}")
            endif()
        endforeach()

        foreach(batch IN LISTS open)
            set(members ${files_${batch}})
            list(SORT members)
            list(APPEND members ${last_${batch}})
            list(LENGTH members held)
            if(held LESS 2)
                continue()
            endif()
            set(text "// Written by the build (cmake/VelmoraTestBatches.cmake): these files as one translation unit.\n")
            foreach(member IN LISTS members)
                string(APPEND text "#include \"${member}\"\n")
                set_source_files_properties("${CMAKE_SOURCE_DIR}/${member}"
                    TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
            endforeach()
            set(batch_file "${batch_dir}/${key}_${batch}.cpp")
            # Written only when its text changes, so that configuring again rebuilds no batch.
            file(CONFIGURE OUTPUT "${batch_file}" CONTENT "${text}" @ONLY)
            list(APPEND batches "${batch_file}")
        endforeach()
    endforeach()

    # Batches of an earlier configuration that no longer exist would only mislead.
    file(GLOB stale "${batch_dir}/*.cpp")
    if(batches)
        list(REMOVE_ITEM stale ${batches})
    endif()
    if(stale)
        file(REMOVE ${stale})
    endif()
    if(batches)
        target_sources(${target} PRIVATE ${batches})
        # GCC warns of a type with an anonymous namespace in its bases only where the type is not in
        # the main file, which a batched file no longer is; alone, each file is.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            set_source_files_properties(${batches} TARGET_DIRECTORY ${target}
                PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
        endif()
    endif()
endfunction()
