# Writes one manual page from a program's own --help with help2man, then a gzip -9n copy for installing.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DVERSION=... -DSUMMARY=... -DINCLUDE=FILE.h2m
#         -DWORK=DIR -P help2man.cmake          (writes DIR/NAME.1 and DIR/NAME.1.gz)
# The program runs with a time limit, headless and with a home of its own, so that a window program that
# does not answer --help yet cannot hang the build, open a window or touch the user's files. Such a program
# gets a page made from its summary and INCLUDE alone, with a warning in the build log.
cmake_policy(SET CMP0054 NEW)  # "help" below is a word, not the variable
foreach(variable HELP2MAN PROGRAM NAME VERSION SUMMARY INCLUDE WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "help2man.cmake: ${variable} is not set")
  endif()
endforeach()

set(home "${WORK}/${NAME}-home")
file(MAKE_DIRECTORY "${home}/runtime")
file(CHMOD "${home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{HOME} "${home}")
set(ENV{XDG_CONFIG_HOME} "${home}/config")
set(ENV{XDG_RUNTIME_DIR} "${home}/runtime")
set(ENV{QT_QPA_PLATFORM} "offscreen")
set(ENV{LC_ALL} "C")
set(ENV{ASAN_OPTIONS} "detect_leaks=0")  # a sanitizer build: its exit report is not part of the page

execute_process(COMMAND "${PROGRAM}" --help TIMEOUT 15 RESULT_VARIABLE status OUTPUT_VARIABLE help
                ERROR_VARIABLE help)
string(STRIP "${help}" help)
if(status EQUAL 0 AND NOT help STREQUAL "")
  set(subject "${PROGRAM}")
else()
  message(WARNING "${NAME} does not answer --help (${status}): its manual page holds only its summary and "
                  "${INCLUDE}")
  set(subject "${WORK}/stand-in/${NAME}")
  file(WRITE "${subject}" "#!/bin/sh\necho 'Usage: ${NAME}'\n")
  file(CHMOD "${subject}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)
endif()

# A program with commands (a "Commands:" list in its --help, each line "  NAME  summary") gets a COMMANDS
# section: every command's own help (PROGRAM help NAME), so each command's options are in the page as the
# program states them. It goes in front of INCLUDE's sections.
set(include "${INCLUDE}")
if(subject STREQUAL PROGRAM AND help MATCHES "\nCommands:\n")
  string(REGEX REPLACE ".*\nCommands:\n" "" listed "${help}")
  string(REGEX REPLACE "\n\n.*" "" listed "${listed}")
  string(REPLACE "\n" ";" listed "${listed}")
  set(section "[COMMANDS]\n")
  foreach(line IN LISTS listed)
    if(NOT line MATCHES "^  ([a-z][a-z0-9-]*) " OR CMAKE_MATCH_1 STREQUAL "help")
      continue()
    endif()
    set(command "${CMAKE_MATCH_1}")
    execute_process(COMMAND "${PROGRAM}" help "${command}" TIMEOUT 15 RESULT_VARIABLE status
                    OUTPUT_VARIABLE text ERROR_QUIET)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NAME} help ${command} failed (${status})")
    endif()
    # Shown as written: a backslash is printed as one, a line may not start a request.
    string(REPLACE "\\" "\\e" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(APPEND section ".SS ${command}\n.nf\n${text}.fi\n")
  endforeach()
  file(READ "${INCLUDE}" written)
  set(include "${WORK}/${NAME}-with-commands.h2m")
  file(WRITE "${include}" "${section}\n${written}")
endif()

execute_process(COMMAND "${HELP2MAN}" --no-info --no-discard-stderr "--version-string=${VERSION}"
                        "--name=${SUMMARY}" "--include=${include}" "--output=${WORK}/${NAME}.1" "${subject}"
                TIMEOUT 60 RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not write the page of ${NAME} (${status}): ${error}")
endif()
execute_process(COMMAND gzip -9nc "${WORK}/${NAME}.1" OUTPUT_FILE "${WORK}/${NAME}.1.gz" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${WORK}/${NAME}.1 (${status})")
endif()
