// The tabscout program as a library, for its tests: the option table and its parser, the
// runner that walks, scans and writes every input, and the hints at the end of a run. main.cpp
// is the program; other programs use the inputs, executables and records libraries instead.
#pragma once

#include "front/hints.h"    // looks_like_archive, archive_hint
#include "front/options.h"  // Options, parse_options, option_table
#include "front/runner.h"   // RunSettings, run_inputs, scan_input
