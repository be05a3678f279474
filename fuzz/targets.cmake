# Every fuzz target: its name (also its corpus folder, fuzz/corpus/NAME), its source fuzz_NAME.cpp
# and the libraries it links. Shared by the libFuzzer build (fuzz/) and the corpus replay tests.
set(QZ_FUZZ_TARGETS scan_file native_import xtf)
set(QZ_FUZZ_scan_file_LIBS qzcore)
set(QZ_FUZZ_native_import_LIBS qzcore)
set(QZ_FUZZ_xtf_LIBS qzcore)
if(TARGET qzgui)
  list(APPEND QZ_FUZZ_TARGETS settings)
  set(QZ_FUZZ_settings_LIBS qzgui)
endif()
if(TARGET qztool_commands)
  list(APPEND QZ_FUZZ_TARGETS qztool_args)
  set(QZ_FUZZ_qztool_args_LIBS qztool_commands)
endif()
