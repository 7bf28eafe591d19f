# The interface's typefaces, fetched when the build is configured and compiled into velmora_fonts_data.
#
# package.json and package-lock.json pin the two font packages; `npm ci` installs them into the build
# tree again only when the lock file changed. Montserrat ships its 18 static TrueType faces. The pixel
# face ships only as WOFF subsets: its Latin and Latin Extended files are merged into one TrueType file
# with fontTools. Nothing of this lives in the source tree.

set(velmora_fonts_dir "${CMAKE_BINARY_DIR}/fonts")
set(velmora_fonts_lock "${CMAKE_SOURCE_DIR}/package-lock.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/package.json" "${velmora_fonts_lock}")

file(SHA256 "${velmora_fonts_lock}" velmora_fonts_lock_hash)
set(velmora_fonts_stamp "${velmora_fonts_dir}/npm-ci.stamp")
set(velmora_fonts_installed "")
if(EXISTS "${velmora_fonts_stamp}")
    file(READ "${velmora_fonts_stamp}" velmora_fonts_installed)
endif()

set(velmora_montserrat_dir "${velmora_fonts_dir}/node_modules/@expo-google-fonts/montserrat")
set(velmora_bitcount_dir "${velmora_fonts_dir}/node_modules/@fontsource/bitcount-grid-single-ink")
set(velmora_bitcount_ttf "${velmora_fonts_dir}/BitcountGridSingleInk-Regular.ttf")

if(NOT velmora_fonts_installed STREQUAL velmora_fonts_lock_hash OR NOT EXISTS "${velmora_bitcount_ttf}"
        OR NOT EXISTS "${velmora_montserrat_dir}/package.json")
    find_program(VELMORA_NPM npm)
    if(NOT VELMORA_NPM)
        message(FATAL_ERROR "The interface's fonts are installed with npm, which was not found (Debian: npm)")
    endif()
    file(MAKE_DIRECTORY "${velmora_fonts_dir}")
    file(REMOVE "${velmora_fonts_stamp}" "${velmora_bitcount_ttf}")
    configure_file("${CMAKE_SOURCE_DIR}/package.json" "${velmora_fonts_dir}/package.json" COPYONLY)
    configure_file("${velmora_fonts_lock}" "${velmora_fonts_dir}/package-lock.json" COPYONLY)
    message(STATUS "Installing the interface fonts with npm ci")
    execute_process(
        COMMAND "${VELMORA_NPM}" ci --prefer-offline --ignore-scripts --no-audit --no-fund
        WORKING_DIRECTORY "${velmora_fonts_dir}"
        RESULT_VARIABLE npm_result
        OUTPUT_VARIABLE npm_output
        ERROR_VARIABLE npm_output)
    if(NOT npm_result EQUAL 0)
        message(FATAL_ERROR "npm ci failed for the interface fonts (${npm_result}):\n${npm_output}")
    endif()

    # A Python of one's own may come first on the path and lack Debian's module: try the system's too.
    find_program(VELMORA_PYTHON3 python3)
    set(fonttools_python "")
    foreach(candidate IN ITEMS "${VELMORA_PYTHON3}" /usr/bin/python3)
        if(candidate AND EXISTS "${candidate}")
            execute_process(COMMAND "${candidate}" -c "import fontTools.merge"
                RESULT_VARIABLE import_result OUTPUT_QUIET ERROR_QUIET)
            if(import_result EQUAL 0)
                set(fonttools_python "${candidate}")
                break()
            endif()
        endif()
    endforeach()
    if(NOT fonttools_python)
        message(FATAL_ERROR "Merging the pixel font needs a python3 that imports fontTools "
            "(Debian: python3-fonttools); neither python3 on the path nor /usr/bin/python3 does")
    endif()

    set(woff_prefix "${velmora_bitcount_dir}/files/bitcount-grid-single-ink")
    execute_process(
        COMMAND "${fonttools_python}" "${CMAKE_SOURCE_DIR}/cmake/merge-fonts.py" "${velmora_bitcount_ttf}"
            "${woff_prefix}-latin-400-normal.woff" "${woff_prefix}-latin-ext-400-normal.woff"
        RESULT_VARIABLE merge_result
        OUTPUT_VARIABLE merge_output
        ERROR_VARIABLE merge_output)
    if(NOT merge_result EQUAL 0 OR NOT EXISTS "${velmora_bitcount_ttf}")
        message(FATAL_ERROR "Merging the pixel font failed (${merge_result}):\n${merge_output}")
    endif()
    file(WRITE "${velmora_fonts_stamp}" "${velmora_fonts_lock_hash}")
endif()

# The 18 Montserrat faces, each as <weight>/Montserrat_<weight>.ttf in the package.
set(velmora_montserrat_faces
    100Thin 100Thin_Italic 200ExtraLight 200ExtraLight_Italic 300Light 300Light_Italic
    400Regular 400Regular_Italic 500Medium 500Medium_Italic 600SemiBold 600SemiBold_Italic
    700Bold 700Bold_Italic 800ExtraBold 800ExtraBold_Italic 900Black 900Black_Italic)
set(velmora_font_files)
foreach(face IN LISTS velmora_montserrat_faces)
    set(file "${velmora_montserrat_dir}/${face}/Montserrat_${face}.ttf")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "The Montserrat package has no ${face} face at ${file}")
    endif()
    list(APPEND velmora_font_files "${file}")
endforeach()
list(APPEND velmora_font_files "${velmora_bitcount_ttf}")

juce_add_binary_data(velmora_fonts_data NAMESPACE VelmoraFonts HEADER_NAME VelmoraFonts.h
    SOURCES ${velmora_font_files})
target_compile_options(velmora_fonts_data PRIVATE -w)

# The fonts' licence texts go beside the program.
install(FILES "${velmora_montserrat_dir}/LICENSE_FONT" DESTINATION bin RENAME Montserrat-OFL.txt)
install(FILES "${velmora_bitcount_dir}/LICENSE" DESTINATION bin RENAME BitcountGridSingleInk-OFL.txt)
if(TARGET Velmora_Standalone)
    add_custom_command(TARGET Velmora_Standalone POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${velmora_montserrat_dir}/LICENSE_FONT"
            "$<TARGET_FILE_DIR:Velmora_Standalone>/Montserrat-OFL.txt"
        COMMAND "${CMAKE_COMMAND}" -E copy "${velmora_bitcount_dir}/LICENSE"
            "$<TARGET_FILE_DIR:Velmora_Standalone>/BitcountGridSingleInk-OFL.txt"
        VERBATIM)
endif()
