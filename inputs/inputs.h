// The inputs library: where the bytes of a scan come from. Byte sources over files,
// descriptors and memory; the walk of the command line's paths and folders with its path
// globs; archives and compressed streams opened member by member. Programs include this
// header only; the others in inputs/ are the library's own.
#pragma once

#include "inputs/archive.h"      // for_each_member, ArchiveLimits, member paths and names
#include "inputs/folder_walk.h"  // InputWalker, InputOptions, ScanTarget
#include "inputs/glob.h"         // PathGlobs
#include "inputs/process_memory.h"  // ProcessMemory: a running process's mappings (--pid)
#include "inputs/sources.h"      // FileSource, FileDescriptor, OpenResult, error messages
