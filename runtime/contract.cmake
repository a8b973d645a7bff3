# Turns runtime/contract.tbl into generated/runtime/contract.inc (NASM) and
# generated/runtime/contract.h (C++). Run at configure time; the table is a
# configure dependency, so editing it regenerates both on the next build.
set(contract_table ${CMAKE_SOURCE_DIR}/runtime/contract.tbl)
set(contract_dir ${CMAKE_BINARY_DIR}/generated/runtime)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${contract_table})

file(STRINGS ${contract_table} contract_lines)
set(inc "; Made by the build from runtime/contract.tbl: edit the table, not this file.\n")
set(inc_checks "")
set(inc_services "")
set(h_header "")
set(h_rt "")
set(h_services "")
set(service_count 0)
foreach(line IN LISTS contract_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(REGEX REPLACE "[ \t]+" ";" f "${line}")
  list(LENGTH f n)
  if(n LESS 4)
    message(FATAL_ERROR "contract.tbl: a row needs kind, NASM name, C++ name and value: ${line}")
  endif()
  list(GET f 0 kind)
  list(GET f 1 nasm)
  list(GET f 2 cxx)
  list(GET f 3 value)
  set(label "")
  if(n GREATER 4)
    list(GET f 4 label)
  endif()
  if(cxx STREQUAL "-")
    set(cxx ${nasm})
  endif()
  string(APPEND inc "${nasm} equ ${value}\n")
  if(label AND NOT kind STREQUAL "service")
    string(APPEND inc_checks "        contract_at ${label}, ${nasm}\n")
  endif()
  if(kind STREQUAL "header")
    string(APPEND h_header "constexpr uint16_t ${cxx} = ${value};\n")
  elseif(kind STREQUAL "param" OR kind STREQUAL "value")
    string(APPEND h_rt "constexpr uint16_t ${cxx} = ${value};\n")
  elseif(kind STREQUAL "service")
    if(NOT value EQUAL service_count OR NOT label)
      message(FATAL_ERROR "contract.tbl: service ${nasm} must be number ${service_count} and name its routine")
    endif()
    string(APPEND inc_services "        contract_service ${label} ; ${value} ${nasm}\n")
    string(APPEND h_services "  ${cxx} = ${value},\n")
    math(EXPR service_count "${service_count} + 1")
  else()
    message(FATAL_ERROR "contract.tbl: unknown kind ${kind}: ${line}")
  endif()
endforeach()

string(APPEND inc "SERVICE_COUNT equ ${service_count}\n\n"
  "; The services in number order, one contract_service ROUTINE each (the\n"
  "; dispatcher defines contract_service to build its tables).\n"
  "%macro contract_service_table 0\n${inc_services}%endmacro\n\n"
  "; Stops the assembly (a negative TIMES count) when label %1 is not at\n"
  "; offset %2 of the image.\n"
  "%macro contract_at 2\n        times -(((%1) - $$) != (%2)) db 0\n%endmacro\n\n"
  "; Every label the table names is where the table says; used once the\n"
  "; labels are defined.\n"
  "%macro contract_check 0\n${inc_checks}%endmacro\n")

set(h "// Made by the build from runtime/contract.tbl: edit the table, not this file.
#pragma once
#include <cstdint>

namespace kvn {

// Offsets in a compiled program's data segment.
namespace data_header {
${h_header}}  // namespace data_header

// Offsets and values of the run-time segment's parameter block and entries.
namespace rt {
${h_rt}}  // namespace rt

// Run-time service numbers: generated code calls service n with BX = 2n.
enum ServiceNumber : uint16_t {
${h_services}};

constexpr uint16_t kServiceCount = ${service_count};

}  // namespace kvn
")

# Written only when changed, so that an unchanged table rebuilds nothing.
file(WRITE ${contract_dir}/contract.inc.new "${inc}")
file(WRITE ${contract_dir}/contract.h.new "${h}")
configure_file(${contract_dir}/contract.inc.new ${contract_dir}/contract.inc COPYONLY)
configure_file(${contract_dir}/contract.h.new ${contract_dir}/contract.h COPYONLY)
