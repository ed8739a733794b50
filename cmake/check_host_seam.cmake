# The host seam: only common/host/ may include a header of the operating
# system or one of the standard headers that reach it (files, streams,
# clocks, threads, signals, the locale, the system's error codes) or read
# errno (a failure leaves the host as a value that says what happened),
# and nothing in common/host/ includes a file above it. Run with
# -DSOURCE_DIR=<top of the sources>; fails naming every line that breaks
# the rule.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_host_seam: SOURCE_DIR not set")
endif()

# Headers with ".h" outside the host: only these libraries' own.
set(allowed_c_headers pcre2.h emmintrin.h immintrin.h)
# Standard C++ headers that do the host's work.
set(host_only_headers filesystem fstream iostream thread csignal ctime chrono clocale cerrno)

# Calls of the operating system that the standard headers make visible;
# the locale, the environment and the message catalogues are the host's too.
set(host_only_calls "(setlocale|std::setlocale|setenv|unsetenv|putenv|readlink|bindtextdomain|bind_textdomain_codeset|textdomain|gettext|dgettext|dcgettext|ngettext|dngettext|std::time|time|localtime_r|localtime|gmtime_r|gmtime|mktime|gettimeofday|clock_gettime|getenv|std::getenv|system|std::system|fopen|std::fopen|popen|fork|execl|execlp|execv|execvp|isatty|chdir|getcwd|sleep|usleep|_exit|std::remove|std::rename|access|stat|lstat|open|opendir|unlink|mkdir|rmdir|chmod)")

set(problems "")
file(GLOB_RECURSE above RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/common/*.h ${SOURCE_DIR}/common/*.cc
     ${SOURCE_DIR}/formats/*.h ${SOURCE_DIR}/formats/*.cc
     ${SOURCE_DIR}/converter/*.h ${SOURCE_DIR}/converter/*.cc
     ${SOURCE_DIR}/manager/*.h ${SOURCE_DIR}/manager/*.cc)
foreach(file IN LISTS above)
  if(file MATCHES "^common/host/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
  file(STRINGS ${SOURCE_DIR}/${file} calls REGEX "(^|[^A-Za-z0-9_:.>])(::)?${host_only_calls}[ \t]*\\(")
  file(STRINGS ${SOURCE_DIR}/${file} errno_lines REGEX "(^|[^A-Za-z0-9_])errno([^A-Za-z0-9_]|$)")
  foreach(line IN LISTS errno_lines)
    string(STRIP "${line}" line)
    if(NOT line MATCHES "^//")
      string(APPEND problems "  ${file}: ${line} (errno)\n")
    endif()
  endforeach()
  foreach(call IN LISTS calls)
    string(STRIP "${call}" call)
    if(NOT call MATCHES "^//")
      string(APPEND problems "  ${file}: ${call}\n")
    endif()
  endforeach()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*$" "\\1" header "${line}")
    if(header MATCHES "\\.h$" OR header MATCHES "/")
      list(FIND allowed_c_headers "${header}" at)
      if(at LESS 0)
        string(APPEND problems "  ${file}: <${header}>\n")
      endif()
    else()
      list(FIND host_only_headers "${header}" at)
      if(at GREATER_EQUAL 0)
        string(APPEND problems "  ${file}: <${header}>\n")
      endif()
    endif()
  endforeach()
endforeach()

file(GLOB host RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/common/host/*.h ${SOURCE_DIR}/common/host/*.cc)
foreach(file IN LISTS host)
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(NOT header MATCHES "^common/host/")
      string(APPEND problems "  ${file}: \"${header}\" (above the host)\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR
          "Only common/host/ may call the operating system; these lines break the rule:\n"
          "${problems}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
