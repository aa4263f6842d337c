# Writes the manual page of one program, section 1, gzip-compressed, from the help text the
# program itself prints (and, for a program with commands, each command's own help), so that
# the page never says other than `--help`.
# Run as: cmake -DPROGRAM=<program> -DNAME=<name> -DSUMMARY=<one line> -DVERSION=<version>
#   [-DINTRO=<paragraph>] [-DCOMMANDS=ON] -DOUT=<file.1.gz> -P write_man_page.cmake
cmake_minimum_required(VERSION 3.25)
# A sanitizer build reports what Qt keeps until exit; that is no failure of this step.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")

function(help_of out_var)
  execute_process(COMMAND ${PROGRAM} ${ARGN} --help
    OUTPUT_VARIABLE text RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} --help failed: ${result}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Text for roff's no-fill mode: backslashes and minus signs escaped, no line read as a request.
function(roff out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
roff(summary "${SUMMARY}")
set(page ".TH ${title} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${summary}\n.SH DESCRIPTION\n")
if(INTRO)
  roff(intro "${INTRO}")
  string(APPEND page "${intro}\n.PP\n")
endif()
help_of(help)
roff(text "${help}")
string(APPEND page ".nf\n${text}.fi\n")

if(COMMANDS)
  # The commands are the indented lines of the overview: "  links list   what it does".
  string(REGEX MATCHALL "\n  [a-z]+( [a-z]+)?  " lines "${help}")
  string(APPEND page ".SH COMMANDS\n")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" command)
    separate_arguments(words UNIX_COMMAND "${command}")
    help_of(command_help ${words})
    roff(command_text "${command_help}")
    string(APPEND page ".SS ${command}\n.nf\n${command_text}.fi\n")
  endforeach()
endif()

get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUT}")
file(WRITE "${plain}" "${page}")
# -n: no name or time stamp in the archive, so that the same page gives the same bytes.
execute_process(COMMAND gzip -9nf "${plain}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip ${plain} failed: ${result}")
endif()
