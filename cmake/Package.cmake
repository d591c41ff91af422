# Installing and packaging, included at the end of the top CMakeLists.txt.
#
# Two layouts of the same programs and manual pages:
# - a user's install, `cmake --install <build> --prefix ~/.local`: bin/,
#   share/man/man6/ and share/bash-completion/completions/, as any program of
#   one's own;
# - the Debian package, `cpack -G DEB` in the build tree: what Debian policy
#   asks of a game, that is the programs in /usr/games, stripped, the manual
#   pages compressed with `gzip -9n`, the bash completion, and a
#   machine-readable copyright file and a changelog.gz in
#   /usr/share/doc/plinkor. Its files are the install component "debian",
#   which only CPack installs.
# Both hold the launcher plinkor-launch beside the programs (it starts the
# drill in a records folder a teacher can read), a menu entry that runs it
# in a terminal, its icon in the hicolor theme (SVG, and a PNG rendered from
# it with `rsvg-convert -w 48 -h 48 data/plinkor.svg -o data/plinkor.png`)
# and AppStream metainfo, whose releases come from CHANGELOG. The build
# folder holds the launcher beside the built programs too.
# The version comes from project() alone: the manual pages' title lines, the
# package's version and plinkor-history --version all take it from there. The
# manual pages' date is the day of CHANGELOG's latest entry.
#
# No mode in the package comes from the builder's umask: folders are 0755,
# files 0644 and programs 0755 (cmake/PackageModes.cmake).

include(GNUInstallDirs)

# Debian's hardening flags (dpkg-buildflags with hardening=+all): fortified
# libc calls, a stack protector, and relocations read-only and bound at
# start-up. On in the release preset, which the package is built from; off
# elsewhere, as not every compiler takes them. _FORTIFY_SOURCE needs
# optimisation, so a Debug build goes without it.
option(QUILLFEN_HARDEN "Build with Debian's hardening flags (on in the release preset)" OFF)
if(QUILLFEN_HARDEN)
  foreach(target IN ITEMS quillfen_console quillfen_records quillfen_drill quillfen_history
                          quillfen_history_base quillfen_history_read quillfen_history_model
                          quillfen_history_class quillfen_history_write quillfen_history_live
                          plinkor plinkor-history)
    target_compile_options(${target} PRIVATE -fstack-protector-strong
      $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  endforeach()
  foreach(program IN ITEMS plinkor plinkor-history)
    target_link_options(${program} PRIVATE LINKER:-z,relro LINKER:-z,now)
  endforeach()
endif()

set(QUILLFEN_HOMEPAGE "https://quillfen.example.org/")
set(QUILLFEN_CONTACT "Quillfen developers <plinkor@quillfen.example.org>")
set(QUILLFEN_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian)
find_program(QUILLFEN_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${QUILLFEN_DEBIAN_DIR})

# Compresses `input` into `output` as Debian wants it: best compression, and no
# name or time stamp, so that the same input always gives the same bytes.
function(quillfen_gzip input output)
  execute_process(COMMAND ${QUILLFEN_GZIP} -9n --stdout ${input}
                  OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

# /usr/share/doc/plinkor/copyright, in the machine-readable format
# (https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/), made
# from LICENSE: its copyright line, and its permission text as the Expat
# licence's, in the format's field layout (each line indented, "." for blank).
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" found "${licence}")
if(NOT found)
  message(FATAL_ERROR "LICENSE has no line \"Copyright (c) <year> <holders>\"")
endif()
set(QUILLFEN_COPYRIGHT "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission is hereby granted" permission_start)
string(SUBSTRING "${licence}" ${permission_start} -1 permission)
string(STRIP "${permission}" permission)
string(REPLACE "\n\n" "\n.\n" permission "${permission}")
string(REPLACE "\n" "\n " permission "${permission}")
set(QUILLFEN_LICENCE_TEXT " ${permission}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${QUILLFEN_DEBIAN_DIR}/copyright @ONLY)

# /usr/share/doc/plinkor/changelog.gz: CHANGELOG is kept in the Debian
# changelog format, which is what a native package's changelog.gz must hold.
quillfen_gzip(${PROJECT_SOURCE_DIR}/CHANGELOG ${QUILLFEN_DEBIAN_DIR}/changelog.gz)

# A day of a CHANGELOG trailer (5, Mar, 2004) as YYYY-MM-DD.
function(quillfen_iso_day day month_name year result)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND month_names "${month_name}" month)
  math(EXPR month "${month} + 1")
  string(REGEX REPLACE "^([0-9])$" "0\\1" month "${month}")
  string(REGEX REPLACE "^([0-9])$" "0\\1" day "${day}")
  set(${result} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()

# Reproducible packages: every time stamp in the .deb (its ar members and the
# files in its archives, which CPack sets from SOURCE_DATE_EPOCH) is the time
# of CHANGELOG's latest entry, unless SOURCE_DATE_EPOCH is set already when
# cpack runs. With no build path in the programs and the manual pages gzipped
# without a name or time, two builds of one commit give the same bytes.
#
# The time of the first trailer line (" -- NAME <MAIL>  Mon, 14 Dec 2026
# 18:00:00 +0000") in seconds since 1970, into `result`, and its day as
# written there, YYYY-MM-DD, into `day_result`: the release date.
function(quillfen_changelog_time changelog result day_result)
  file(READ ${changelog} text)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  string(REGEX MATCH "\n -- [^\n]*>  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])"
         found "${text}")
  list(FIND month_names "${CMAKE_MATCH_2}" month)
  if(NOT found OR month LESS 0)
    message(FATAL_ERROR "${changelog}: no trailer line \" -- NAME <MAIL>  DATE\" with an RFC 2822 date")
  endif()
  # Days since 1970-01-01 of the proleptic Gregorian date, after Howard
  # Hinnant's days_from_civil; the year starts in March, so that leap days
  # come last.
  set(year ${CMAKE_MATCH_3})
  if(month LESS 2)  # January and February: months 10 and 11 of the year before
    math(EXPR year "${year} - 1")
    math(EXPR month "${month} + 10")
  else()
    math(EXPR month "${month} - 2")
  endif()
  math(EXPR era "${year} / 400")
  math(EXPR year_of_era "${year} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${month} + 2) / 5 + ${CMAKE_MATCH_1} - 1")
  math(EXPR days "${era} * 146097 + ${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year} - 719468")
  math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
  math(EXPR seconds "${days} * 86400 + ${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6} - (${offset})")
  set(${result} ${seconds} PARENT_SCOPE)
  quillfen_iso_day(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} day)
  set(${day_result} ${day} PARENT_SCOPE)
endfunction()

quillfen_changelog_time(${PROJECT_SOURCE_DIR}/CHANGELOG QUILLFEN_SOURCE_DATE_EPOCH
                        QUILLFEN_RELEASE_DATE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageTime.cmake.in
               ${PROJECT_BINARY_DIR}/PackageTime.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/PackageTime.cmake)

# Manual pages, their version and date (the day of CHANGELOG's latest entry)
# filled in; plain for a user's install and compressed for the package.
set(QUILLFEN_MAN_PAGES)
set(QUILLFEN_DEBIAN_MAN_PAGES)
foreach(page IN ITEMS src/plinkor.6 src/history/plinkor-history.6 data/plinkor-launch.6)
  cmake_path(GET page FILENAME name)
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${PROJECT_BINARY_DIR}/man/${name} @ONLY)
  quillfen_gzip(${PROJECT_BINARY_DIR}/man/${name} ${QUILLFEN_DEBIAN_DIR}/${name}.gz)
  list(APPEND QUILLFEN_MAN_PAGES ${PROJECT_BINARY_DIR}/man/${name})
  list(APPEND QUILLFEN_DEBIAN_MAN_PAGES ${QUILLFEN_DEBIAN_DIR}/${name}.gz)
endforeach()

# LICENSE and CHANGELOG are read here, not through configure_file.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG)

# The AppStream releases, newest first: a <release> per CHANGELOG entry, with
# the day of its trailer line.
function(quillfen_appstream_releases changelog result)
  file(READ ${changelog} text)
  string(REGEX MATCHALL "(^|\n)plinkor \\([^)]+\\)" versions "${text}")
  string(REGEX MATCHALL "\n -- [^\n]*>  [A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+"
         trailers "${text}")
  list(LENGTH versions count)
  list(LENGTH trailers trailer_count)
  if(count EQUAL 0 OR NOT count EQUAL trailer_count)
    message(FATAL_ERROR "${changelog}: ${count} entries but ${trailer_count} trailer lines")
  endif()
  set(releases)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET versions ${index} version)
    list(GET trailers ${index} trailer)
    string(REGEX REPLACE ".*\\((.+)\\)$" "\\1" version "${version}")
    string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+)$" day "${trailer}")
    quillfen_iso_day(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} day)
    string(APPEND releases "    <release version=\"${version}\" date=\"${day}\"/>\n")
  endforeach()
  string(STRIP "${releases}" releases)
  set(${result} "    ${releases}" PARENT_SCOPE)
endfunction()

quillfen_appstream_releases(${PROJECT_SOURCE_DIR}/CHANGELOG QUILLFEN_RELEASES)
set(QUILLFEN_METAINFO ${PROJECT_BINARY_DIR}/data/org.quillfen.plinkor.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/org.quillfen.plinkor.metainfo.xml.in
               ${QUILLFEN_METAINFO} @ONLY)
set(QUILLFEN_DESKTOP_ENTRY ${PROJECT_SOURCE_DIR}/data/org.quillfen.plinkor.desktop)
set(QUILLFEN_LAUNCHER ${PROJECT_SOURCE_DIR}/data/plinkor-launch)
set(QUILLFEN_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
# The launcher beside the built programs, as it will be installed.
configure_file(${QUILLFEN_LAUNCHER} ${PROJECT_BINARY_DIR}/plinkor-launch COPYONLY)

# plinkor-history's bash completion, in bash-completion's folder for the
# prefix (it looks below each folder of XDG_DATA_DIRS, and ~/.local/share),
# named after the command, so that it is loaded when first needed.
set(QUILLFEN_COMPLETION ${PROJECT_SOURCE_DIR}/src/history/plinkor-history.bash-completion)
set(QUILLFEN_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# A user's install.
install(TARGETS plinkor plinkor-history RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QUILLFEN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${QUILLFEN_COMPLETION} DESTINATION ${QUILLFEN_COMPLETION_DIR}
        RENAME plinkor-history)
install(PROGRAMS ${QUILLFEN_LAUNCHER} DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(component IN ITEMS Unspecified debian)
  if(component STREQUAL debian)
    set(only_cpack COMPONENT debian EXCLUDE_FROM_ALL)
  else()
    set(only_cpack)
  endif()
  install(FILES ${QUILLFEN_DESKTOP_ENTRY} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          ${only_cpack})
  install(FILES ${QUILLFEN_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          ${only_cpack})
  install(FILES ${PROJECT_SOURCE_DIR}/data/plinkor.svg
          DESTINATION ${QUILLFEN_ICON_DIR}/scalable/apps ${only_cpack})
  install(FILES ${PROJECT_SOURCE_DIR}/data/plinkor.png
          DESTINATION ${QUILLFEN_ICON_DIR}/48x48/apps ${only_cpack})
endforeach()

# The package's files, below CPACK_PACKAGING_INSTALL_PREFIX (/usr).
install(TARGETS plinkor plinkor-history RUNTIME DESTINATION games
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${QUILLFEN_DEBIAN_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${QUILLFEN_DEBIAN_DIR}/copyright ${QUILLFEN_DEBIAN_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/plinkor
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${QUILLFEN_COMPLETION} DESTINATION ${QUILLFEN_COMPLETION_DIR}
        RENAME plinkor-history COMPONENT debian EXCLUDE_FROM_ALL)
install(PROGRAMS ${QUILLFEN_LAUNCHER} DESTINATION games COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME plinkor)
set(CPACK_PACKAGE_VENDOR "Quillfen")
set(CPACK_PACKAGE_CONTACT "${QUILLFEN_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUILLFEN_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arithmetic drill for the text console")
set(CPACK_PACKAGE_DESCRIPTION [[
plinkor gives tests of 20 problems that add or subtract two whole numbers
up to a bound of the player's choice, and judges each answer at once. After
each test it shows the time taken, the grade and a timed score, and appends
them to records.txt in the working directory.

plinkor-history reads records.txt, or the records of several machines, and
shows a teacher a row per student: the bound of the latest test, the number
of tests, the recent percent and its trend, idle days, and flags for those
who are low, falling or idle, with a line for the class. It also gives a row
per player and bound, one player's tests, every test as CSV for a
spreadsheet, the report as JSON, and a web page with charts of each
student's progress and a report card per student.
]])
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageModes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageModes.cmake)
include(CPack)
