# Writes forkwisectl's completion scripts into DIR: "forkwisectl" for bash, "_forkwisectl" for
# zsh, as the program prints them.
# Run as: cmake -DPROGRAM=<forkwisectl> -DDIR=<folder> -P write_completion.cmake
cmake_minimum_required(VERSION 3.25)
# A sanitizer build reports what Qt keeps until exit; that is no failure of this step.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
file(MAKE_DIRECTORY ${DIR})
foreach(shell_and_file "bash;forkwisectl" "zsh;_forkwisectl")
  list(GET shell_and_file 0 shell)
  list(GET shell_and_file 1 name)
  execute_process(COMMAND ${PROGRAM} completion ${shell}
    OUTPUT_FILE ${DIR}/${name}.tmp RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} completion ${shell} failed: ${result}")
  endif()
  file(RENAME ${DIR}/${name}.tmp ${DIR}/${name})
endforeach()
