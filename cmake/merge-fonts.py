"""Merges font files (WOFF or TrueType subsets of one family) into one TrueType file.

Usage: merge-fonts.py OUTPUT.ttf INPUT...
"""
import sys

from fontTools.merge import Merger


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: merge-fonts.py OUTPUT.ttf INPUT...\n")
        return 2
    merged = Merger().merge(argv[2:])
    merged.flavor = None  # plain TrueType, not WOFF
    merged.save(argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
