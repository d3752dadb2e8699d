# Delay-load import libraries: every DLL named here is loaded on the first
# call into it, through the hook in app/system_dlls.cpp, which says why. The
# libraries are made at configure time from the toolchain's own import
# libraries; they take the place of the DLL's name in target_link_libraries
# and are put ahead of the toolchain's own on every link line of the project,
# so the executables import only kernel32 and the C runtime at load time.
function(quenwold_delay_load)
  set(dir ${CMAKE_BINARY_DIR}/delay-load)
  file(MAKE_DIRECTORY ${dir})
  set(libs "")
  foreach(dll IN LISTS ARGN)
    set(lib ${dir}/lib${dll}_delayed.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${dll}.a
      OUTPUT_VARIABLE import_lib OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT EXISTS ${import_lib})
      message(FATAL_ERROR "No import library lib${dll}.a for ${CMAKE_CXX_COMPILER}")
    endif()
    if(NOT EXISTS ${lib} OR ${import_lib} IS_NEWER_THAN ${lib})
      execute_process(COMMAND ${CMAKE_NM} -g --defined-only ${import_lib}
        OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX MATCHALL " T [^\n]+" functions "${symbols}")
      set(def "LIBRARY ${dll}.dll\nEXPORTS\n")
      foreach(function IN LISTS functions)
        string(SUBSTRING "${function}" 3 -1 function)
        # 32-bit C names carry a leading underscore that the export lacks.
        if(CMAKE_SIZEOF_VOID_P EQUAL 4)
          string(REGEX REPLACE "^_" "" function "${function}")
        endif()
        string(APPEND def "${function}\n")
      endforeach()
      file(WRITE ${dir}/${dll}.def "${def}")
      execute_process(COMMAND ${CMAKE_DLLTOOL} -k --def ${dir}/${dll}.def --output-delaylib ${lib}
        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    string(APPEND libs " \"${lib}\"")
    # A target that links the DLL by name gets the delayed library too.
    add_library(${dll} STATIC IMPORTED GLOBAL)
    set_target_properties(${dll} PROPERTIES IMPORTED_LOCATION ${lib})
  endforeach()
  foreach(lang C CXX)
    set(CMAKE_${lang}_STANDARD_LIBRARIES "${libs} ${CMAKE_${lang}_STANDARD_LIBRARIES}" PARENT_SCOPE)
  endforeach()
  # Calls must go through the import stubs: GNU ld drops the stub of a
  # function that is only called through its import address table entry,
  # and a delayed entry points into that stub until its first call.
  add_compile_definitions(DECLSPEC_IMPORT=)
endfunction()
