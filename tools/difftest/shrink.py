"""Shrinking a program that runs differently on the two machines.

Removes chunks of lines, halving the chunk size down to single lines, and
keeps every removal after which the program still compiles and the two runs
still differ (in any way: a smaller program showing another difference is
as good a lead). Each try costs one run on each machine.
"""
import os


def shrink(lines, still_differs, budget=400):
    """Smallest program found within `budget` tries; still_differs(lines)
    compiles and runs a candidate and says whether the runs differ."""
    tries = 0
    chunk = max(1, len(lines) // 2)
    while chunk >= 1 and tries < budget:
        i = 0
        removed = False
        while i < len(lines) and tries < budget:
            candidate = lines[:i] + lines[i + chunk:]
            tries += 1
            if candidate and still_differs(candidate):
                lines = candidate
                removed = True
            else:
                i += chunk
        if not removed:
            chunk //= 2
    return lines


def write_program(folder, lines):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'PROG.BAS'), 'w', newline='\r\n') as f:
        f.write('\n'.join(lines) + '\n')
