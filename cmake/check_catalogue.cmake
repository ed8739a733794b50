# The catalogue check: every text that the sources give to Tr("...") has
# its translation in the catalogue (po/en.po unless PO names another), not
# empty and not fuzzy; the catalogue holds no text the sources no longer
# use, and it passes msgfmt --check. Run with -DSOURCE_DIR=<top of the
# sources> -DWORK=<a directory for the extracted texts> [-DPO=<file>];
# fails naming every text that breaks the rule. Without the gettext tools
# it says that it skips.
if(NOT SOURCE_DIR OR NOT WORK)
  message(FATAL_ERROR "check_catalogue: SOURCE_DIR and WORK must be set")
endif()
if(NOT PO)
  set(PO ${SOURCE_DIR}/po/en.po)
endif()
foreach(tool xgettext msgmerge msgattrib msgfmt)
  string(TOUPPER ${tool} var)
  find_program(${var} ${tool})
  if(NOT ${var})
    message("catalogue check skipped: ${tool} missing (package gettext)")
    return()
  endif()
endforeach()
if(NOT EXISTS ${PO})
  message(FATAL_ERROR "No catalogue ${PO}")
endif()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/common/*.h ${SOURCE_DIR}/common/*.cc
     ${SOURCE_DIR}/formats/*.h ${SOURCE_DIR}/formats/*.cc
     ${SOURCE_DIR}/converter/*.h ${SOURCE_DIR}/converter/*.cc
     ${SOURCE_DIR}/manager/*.h ${SOURCE_DIR}/manager/*.cc)
list(SORT sources)
file(MAKE_DIRECTORY ${WORK})
set(pot ${WORK}/texts.pot)
set(merged ${WORK}/merged.po)
file(REMOVE ${pot} ${merged})

function(run_tool what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  WORKING_DIRECTORY ${SOURCE_DIR})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what}:\n${out}${err}")
  endif()
endfunction()

# Only Tr, TrFormat and N_ (a table's text shown through Tr) mark a text
# (--keyword= switches gettext's own names off).
run_tool("xgettext could not read the texts of the sources"
         ${XGETTEXT} --language=C++ --from-code=UTF-8 --keyword= --keyword=Tr
         --keyword=TrFormat:1 --keyword=N_
         --force-po --no-wrap -o ${pot} ${sources})
# The catalogue's translations for exactly the sources' texts; a text of
# the catalogue that the sources do not use becomes obsolete ("#~").
run_tool("msgmerge could not read ${PO}"
         ${MSGMERGE} --quiet --no-fuzzy-matching --no-wrap -o ${merged} ${PO} ${pot})

set(problems "")
# The entries that msgattrib selects, without the header.
function(add_entries title)
  execute_process(COMMAND ${MSGATTRIB} --no-wrap ${ARGN} ${merged}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    set(problems "${problems}msgattrib ${ARGN}:\n${err}\n" PARENT_SCOPE)
    return()
  endif()
  string(FIND "${out}" "\n\n" end_of_header)
  if(end_of_header LESS 0)
    return()
  endif()
  math(EXPR from "${end_of_header} + 2")
  string(SUBSTRING "${out}" ${from} -1 entries)
  string(STRIP "${entries}" entries)
  if(entries)
    set(problems "${problems}${title}:\n${entries}\n\n" PARENT_SCOPE)
  endif()
endfunction()
add_entries("Texts of the sources without a translation in ${PO}" --untranslated --no-obsolete)
add_entries("Texts of the sources with a fuzzy translation in ${PO}" --only-fuzzy --no-obsolete)
add_entries("Translations in ${PO} of texts the sources do not use" --only-obsolete)

execute_process(COMMAND ${MSGFMT} --check --statistics -o /dev/null ${PO}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  string(APPEND problems "msgfmt --check ${PO}:\n${out}${err}\n")
endif()
if(problems)
  # As the tools wrote it (message(FATAL_ERROR) would wrap the lines).
  message("${problems}")
  message(FATAL_ERROR "The catalogue ${PO} does not match the texts of the sources")
endif()
