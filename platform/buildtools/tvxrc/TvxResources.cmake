# tvx_resources(<target> <source.rc> [INCLUDES <dirs...>] [RES <file.res>])
# Compiles the resource source of a program or library with tvxrc and binds the resources
# to <target> (TxGetResource with module 0 in a program, with the module's handle for a
# library). INCLUDES are searched for #include files and bitmap files after the source's
# own directory; RES also writes the binary resource file.
include_guard(GLOBAL)

function(tvx_resources target rcfile)
  cmake_parse_arguments(R "" "RES" "INCLUDES" ${ARGN})
  get_filename_component(rcfile ${rcfile} ABSOLUTE)
  get_filename_component(name ${rcfile} NAME_WE)
  set(outdir ${CMAKE_CURRENT_BINARY_DIR}/tvxrc)
  file(MAKE_DIRECTORY ${outdir})
  set(out ${outdir}/${target}_${name}_res.cpp)
  set(args)
  foreach(dir ${R_INCLUDES})
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND args -I ${dir})
  endforeach()
  set(outputs ${out})
  if(R_RES)
    get_filename_component(R_RES ${R_RES} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    list(APPEND args -r ${R_RES})
    list(APPEND outputs ${R_RES})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND tvxrc ${args} -o ${out} -d ${out}.d ${rcfile}
    DEPENDS tvxrc ${rcfile}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${name} of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
