# The access rules as deployed: the template with the administrator's address filled in. With no
# address the administrator test is `false`; an empty address must never match a token whose
# verified e-mail is empty.
set(VELORIN_RULES_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/firestore.rules)

function(velorin_rules_text out_var address)
  file(READ ${VELORIN_RULES_TEMPLATE} text)
  string(STRIP "${address}" address)
  if(address STREQUAL "")
    set(match "false")
  elseif(address MATCHES "^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$")
    string(TOLOWER "${address}" address)
    set(match "request.auth.token.email == '${address}'")
  else()
    message(FATAL_ERROR "VELORIN_ADMIN_EMAIL is not a plain e-mail address: ${address}")
  endif()
  string(REPLACE "@VELORIN_ADMIN_EMAIL_MATCH@" "${match}" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# As a script: cmake -DADDRESS=... -DOUT=file -P rules.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velorin_rules_text(rules "${ADDRESS}")
  file(WRITE "${OUT}" "${rules}")
endif()
