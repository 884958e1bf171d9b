# Sets VELLUMARK_VERSION_DATE (the commit's date, RFC 2822) and VELLUMARK_VERSION, the version both programs print and the Debian package carries:
#   - a commit tagged vX.Y.Z (annotated) is X.Y.Z;
#   - any other commit is the project's version followed by +git<commit date>.<commits>.<hash>,
#     e.g. 0.1.0+git20261217.123.5155ecd: "+" sorts it after 0.1.0 itself, and the date and the
#     count of commits make later builds of one line of history sort later for dpkg and apt;
#   - a tree without git (an exported archive) is the project's version.
# The build configures itself again after each commit, so `--version` never tells an old one.
set(VELLUMARK_VERSION ${PROJECT_VERSION})
set(VELLUMARK_VERSION_DATE "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path logs/HEAD
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE not_a_repository ERROR_QUIET)
endif()
if(GIT_FOUND AND NOT not_a_repository)
  macro(vellumark_git output)
    execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE ${output} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endmacro()
  vellumark_git(VELLUMARK_VERSION_DATE -c log.showSignature=false log -1 --format=%cD HEAD)
  vellumark_git(tag describe --exact-match --match v[0-9]* HEAD)
  if(tag MATCHES "^v([0-9][0-9A-Za-z.+~]*)$")
    set(VELLUMARK_VERSION ${CMAKE_MATCH_1})
  else()
    vellumark_git(date -c log.showSignature=false log -1 --format=%cd --date=format:%Y%m%d HEAD)
    vellumark_git(count rev-list --count HEAD)
    vellumark_git(hash rev-parse --short=7 HEAD)
    if(date AND count AND hash)
      set(VELLUMARK_VERSION ${PROJECT_VERSION}+git${date}.${count}.${hash})
    endif()
  endif()
  if(NOT IS_ABSOLUTE ${head_log})
    set(head_log ${PROJECT_SOURCE_DIR}/${head_log})
  endif()
  if(EXISTS ${head_log} AND NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 ${head_log})
  endif()
endif()
if(NOT VELLUMARK_VERSION_DATE)
  # Without git: the time the tree was made, when the builder says it (SOURCE_DATE_EPOCH).
  string(TIMESTAMP VELLUMARK_VERSION_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
message(STATUS "Vellumark version ${VELLUMARK_VERSION}")
