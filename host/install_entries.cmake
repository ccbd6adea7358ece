# Runs inside "cmake --install": writes the two desktop entries with the prefix in force, under
# DESTDIR, and records them in the install manifest. The notifier's entry is started at login
# (it quits at once when no daily verse is pending); it stays under the prefix unless a system
# install passes -DCMAKE_INSTALL_SYSCONFDIR=/etc.
function(velorin_install_entry template dir)
  if(IS_ABSOLUTE "${dir}")
    set(dest "${dir}")
  else()
    set(dest "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  get_filename_component(name "${template}" NAME_WE)
  set(out "$ENV{DESTDIR}${dest}/${name}.desktop")
  message(STATUS "Installing: ${out}")
  file(READ "${VELORIN_ENTRY_TEMPLATES}/${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  file(WRITE "${out}" "${text}")
  file(CHMOD "${out}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${out}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

if(IS_ABSOLUTE "${VELORIN_ENTRY_BINDIR}")
  set(VELORIN_BIN "${VELORIN_ENTRY_BINDIR}/velorin")
else()
  set(VELORIN_BIN "${CMAKE_INSTALL_PREFIX}/${VELORIN_ENTRY_BINDIR}/velorin")
endif()
velorin_install_entry(velorin.desktop.in "${VELORIN_ENTRY_DATADIR}/applications")
velorin_install_entry(velorin-notifier.desktop.in "${VELORIN_ENTRY_SYSCONFDIR}/xdg/autostart")
