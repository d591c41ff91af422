# Run by cpack before and after it builds the Debian package, so that no mode
# in the package comes from the umask cpack runs under (002 made every folder
# drwxrwxr-x, 077 drwx------).
#
# Before: the staging tree's folders and programs (/usr/games) 0755 and its
# other files 0644. mkdir takes the umask away even from the modes install()
# asks for; chmod does not.
# After: the ar members of the .deb (debian-binary, control.tar.gz and
# data.tar.gz) 0644, as dpkg-deb writes them; cpack gives them the modes of
# the files it wrote them from.

if(NOT CPACK_PACKAGE_FILES)  # before
  set(tree "${CPACK_TEMPORARY_DIRECTORY}")
  file(GLOB_RECURSE paths LIST_DIRECTORIES true "${tree}/*")
  foreach(path IN LISTS paths)
    if(IS_DIRECTORY "${path}" OR path MATCHES "^${tree}/usr/games/[^/]+$")
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  return()
endif()

# An ar member's header is 60 bytes: its name (16), time (12), owner (6),
# group (6), mode in octal (8) and size in decimal (10), then "`\n"; its data
# follows, padded to an even length. The first header follows "!<arch>\n".
set(mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${mode_file}" "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" size)
  set(header 8)
  while(header LESS size)
    file(READ "${package}" member_size OFFSET ${header} LIMIT 60)
    string(SUBSTRING "${member_size}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${header}")
    endif()
    math(EXPR mode_at "${header} + 40")
    execute_process(COMMAND dd "of=${package}" bs=1 seek=${mode_at} conv=notrunc status=none
                    INPUT_FILE "${mode_file}" COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR header "${header} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
