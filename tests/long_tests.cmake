# Read by CTest whenever it lists the tests. Registers the long tests, the DISABLED_ tests of the
# binaries in QUENDAR_LONG_TESTS (pairs of entry name and binary), as one entry per binary labelled
# `long`, but only when the label selection given to CTest selects that label: `ctest -L long`
# runs them, a run without -L leaves them out. CTest reads this file in its own process, so its
# command line is the one in /proc/self/cmdline.

set(long_selected FALSE)
if(EXISTS /proc/self/cmdline)
  file(STRINGS /proc/self/cmdline arguments)
  set(label_regexes "")
  set(next_is_regex FALSE)
  foreach(argument IN LISTS arguments)
    if(next_is_regex)
      list(APPEND label_regexes "${argument}")
      set(next_is_regex FALSE)
    elseif(argument STREQUAL "-L" OR argument STREQUAL "--label-regex")
      set(next_is_regex TRUE)
    endif()
  endforeach()
  # As CTest takes several -L: every regular expression must match a label.
  if(label_regexes)
    set(long_selected TRUE)
    foreach(regex IN LISTS label_regexes)
      if(NOT "long" MATCHES "${regex}")
        set(long_selected FALSE)
      endif()
    endforeach()
  endif()
endif()

if(long_selected)
  while(QUENDAR_LONG_TESTS)
    list(POP_FRONT QUENDAR_LONG_TESTS name binary)
    add_test("${name}" "${binary}" --gtest_also_run_disabled_tests "--gtest_filter=*.DISABLED_*")
    set_tests_properties("${name}" PROPERTIES LABELS long)
  endwhile()
endif()
