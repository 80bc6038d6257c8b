"""Finds implementations of cryptographic algorithms in binaries by their constant tables.

    import tabscout
    for find in tabscout.scan("/usr/lib/x86_64-linux-gnu/libcrypto.so.3"):
        print(find.offset, find.algorithm, find.label, find.address, find.section)

scan() takes a path (str or os.PathLike), a buffer (bytes, bytearray, memoryview, mmap:
scanned in place, without a copy) or a binary file object (read in chunks through readinto(),
so memory stays bounded whatever its length). A Scanner holds one compiled selection of the
catalogue for many scans; one Scanner may be used from several threads at once, and scans run
without the GIL. Find.to_dict() is the object `tabscout --json` writes for the same find, and
Find.report_line the line `tabscout` prints for it. tabscout.__version__ is `tabscout
--version`'s.

Errors: OSError (with errno and filename) for an input that cannot be opened or read, or that
shrinks while read (errno EFAULT for a mapped buffer whose file lost pages: no SIGBUS),
ValueError for bad arguments or a path holding a NUL byte (TypeError for an input of no
supported type),
tabscout.CatalogueError (a ValueError) for a catalogue file that cannot be used, and
tabscout.ArchiveError (an OSError) when decompress=True met members it could not scan whole:
its `finds` holds the finds made all the same, its `errors` the (member, message) pairs, its
str() the archive and the first message.
"""

import functools as _functools

from ._tabscout import ArchiveError, CatalogueError, Find, Scanner, __version__, catalogue

__all__ = ["ArchiveError", "CatalogueError", "Find", "Scanner", "__version__", "catalogue", "scan"]


def _key(names):
    if names is None or isinstance(names, str):
        return names
    return tuple(names)


@_functools.lru_cache(maxsize=16)
def _scanner(families, exclude, byte_order, min_confidence, catalogues):
    return Scanner(families=families, exclude=exclude, byte_order=byte_order,
                   min_confidence=min_confidence, catalogues=catalogues)


def scan(input, families=None, byte_order="both", min_confidence="medium", decompress=False,
         *, exclude=None, catalogues=(), name=None):
    """Scans one input and returns an iterator over its finds, in the order tabscout prints them.

    input: a path, a buffer or a binary file object.
    families, exclude: names (a list, or one comma-separated string, any case) as tabscout's
        --only and --exclude take them: a family's, an algorithm's ("sha-512"), a generation
        between two ("sha2"), "ecc"; all families by default. An unknown name raises
        ValueError with the nearest ones.
    byte_order: "le", "be" or "both".  min_confidence: "low", "medium" or "high".
    decompress: scan the members of archives and compressed files (as tabscout -z).
    catalogues: definition files to load besides the built-in families (a list of paths, or one).
    name: the path reported for a buffer or file object (Find.path); None by default.

    The scanners of recent selections are kept, so repeated calls compile nothing anew.
    """
    import os
    if isinstance(catalogues, (str, bytes, os.PathLike)):
        catalogues = (catalogues,)  # one path, not a list of one-letter names
    catalogue_key = tuple(os.fspath(path) for path in catalogues)
    scanner = _scanner(_key(families), _key(exclude), byte_order, min_confidence, catalogue_key)
    return iter(scanner.scan(input, decompress=decompress, name=name))
