// The records library: how the finds are written. Text lines and JSON Lines through one
// buffered output, the inventory of algorithms per file (-S) and the CycloneDX document
// (--format cbom), the writer that keeps the inputs' lines in input order whatever thread
// scans them, colours on a terminal, and the progress line with the final summary. Programs
// include this header only; the others in records/ are the library's own.
#pragma once

#include "records/colour.h"     // ColourChoice, use_colour, coloured_line
#include "records/in_order.h"   // InOrderWriter, InputLines, InputCounts
#include "records/inventory.h"  // UnitFinds, Inventory, summary_line, Sha256
#include "records/output.h"     // Output, Writer, make_writer, the JSON pieces
#include "records/progress.h"   // Progress, the final summary
