#!/usr/bin/env python3
"""Differential test: random BASIC programs on the virtual PC and under DOSBox.

    difftest.py --build DIR [--seconds N | --programs N] [--seed S]
                [--options none,range-check,line-numbers,on-error,events]
                [--batch N] [--jobs N] [--out DIR] [--no-shrink]
                [--peer dosbox|no-fpu]

Each program (tools/difftest/generate.py) is compiled by kvnc with one of
the option sets in turn and run under kvnrun and under DOSBox; any
difference in the final screen, the files written or the exit code is a
finding; so is an expression of constants whose value differs from the
same expression computed from variables (the program checks it and writes
generate.FOLD_MARK). A finding is shrunk to a small program and kept in the output
folder as FINDING-n.BAS with a note of its options and differences. The
exit status is 1 when there was a finding DOSBox's own known faults do not
explain, 0 otherwise; without DOSBox it is 77 (skipped) with a message, or
1 when CI=true, so that CI does not pass without the comparison.

With --peer no-fpu the other side is kvnrun on a PC without a coprocessor
(the emulator's software form) instead of DOSBox: there no known faults
explain anything, the two runs must agree exactly.
"""
import argparse
import concurrent.futures
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402
import known_faults  # noqa: E402
import machines  # noqa: E402
import shrink  # noqa: E402


def findings_of(vpc, box, peer='dosbox'):
    """What is wrong with a program's two runs: the differences DOSBox's
    faults do not explain (any difference for the no-fpu peer), and a
    constant expression that the compiler worked out otherwise than the
    program did with variables."""
    out = [] if peer == 'dosbox' and known_faults.explains(vpc, box) else vpc.differences(box)
    mark = generate.FOLD_MARK
    if mark in vpc.screen or any(mark.encode() in data for data in vpc.files.values()):
        out.append('constants folded otherwise than computed')
    return out


class Tester:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix='difftest-')
        self.stats = {o: {'programs': 0, 'not compiled': 0, 'differences': 0, 'known': 0} for o in args.options}
        self.findings = []
        self.pool = concurrent.futures.ThreadPoolExecutor(args.jobs)

    def case(self, name, lines, options):
        folder = os.path.join(self.work, name)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        shrink.write_program(folder, lines)
        error = machines.compile_case(self.args.build, folder, options)
        return folder, error

    def compare(self, folders, timeout=30):
        """Runs every folder on both machines: a list of (vpc, box) Results."""
        vpc = list(self.pool.map(lambda f: machines.run_vpc(self.args.build, f, timeout), folders))
        if self.args.peer == 'no-fpu':
            return list(zip(vpc, self.pool.map(
                lambda f: machines.run_vpc(self.args.build, f, timeout, ['--no-fpu'], 'nofpu'), folders)))
        box = machines.run_dosbox(folders, timeout)
        for i, r in enumerate(box):
            if r.exit_code == 124 and len(folders) > 1:
                box[i] = machines.run_dosbox([folders[i]], timeout)[0]  # a hang took the rest of the session
        return list(zip(vpc, box))

    def differs(self, lines, options):
        folder, error = self.case('shrink', lines, options)
        if error:
            return False
        vpc, box = self.compare([folder], timeout=5)[0]
        if vpc.exit_code == 124 or box.exit_code == 124:
            return False  # what the cut left runs forever
        return bool(findings_of(vpc, box, self.args.peer))

    def round(self, seeds, options):
        programs = [(seed, generate.generate(seed, options)) for seed in seeds]
        built = []
        for seed, lines in programs:
            folder, error = self.case('P%d' % seed, lines, options)
            self.stats[options]['programs'] += 1
            if error:
                self.stats[options]['not compiled'] += 1
                print('seed %d (%s) does not compile: %s' % (seed, options, error.strip().splitlines()[0]), flush=True)
                continue
            built.append((seed, lines, folder))
        for (seed, lines, folder), (vpc, box) in zip(built, self.compare([b[2] for b in built])):
            diffs = vpc.differences(box)
            if diffs:
                self.stats[options]['differences'] += 1
                if self.args.peer == 'dosbox' and known_faults.explains(vpc, box):
                    self.stats[options]['known'] += 1
            diffs = findings_of(vpc, box, self.args.peer)
            if diffs:
                self.report(seed, lines, options, diffs, vpc, box)

    def report(self, seed, lines, options, diffs, vpc, box):
        n = len(self.findings) + 1
        print('difference: seed %d, options %s: %s' % (seed, options, ', '.join(diffs)), flush=True)
        if not self.args.no_shrink:
            lines = shrink.shrink(lines, lambda c: self.differs(c, options))
        self.findings.append((seed, options, diffs))
        os.makedirs(self.args.out, exist_ok=True)
        base = os.path.join(self.args.out, 'FINDING-%d' % n)
        with open(base + '.BAS', 'w', newline='\r\n') as f:
            f.write('\n'.join(lines) + '\n')
        folder, _ = self.case('report', lines, options)
        vpc, box = self.compare([folder])[0]
        with open(base + '.txt', 'w') as f:
            f.write('seed %d, options %s (%s)\n' % (seed, options, ' '.join(machines.OPTION_FLAGS[options])))
            f.write('differences: %s\n' % ', '.join(findings_of(vpc, box, self.args.peer) or diffs))
            peer = 'DOSBox' if self.args.peer == 'dosbox' else 'kvnrun --no-fpu'
            f.write('--- kvnrun (exit %s)\n%s--- %s (exit %s)\n%s' % (vpc.exit_code, vpc.screen, peer, box.exit_code,
                                                                      box.screen))
        print('FINDING %d: seed %d, options %s: %s (%s.BAS)' % (n, seed, options, ', '.join(diffs), base))

    def run(self):
        a = self.args
        deadline = time.time() + a.seconds if a.seconds else None
        seed = a.seed
        done = 0
        while True:
            for options in a.options:
                count = a.batch if a.programs is None else min(a.batch, a.programs - done)
                if count <= 0 or (deadline and time.time() > deadline):
                    return
                self.round(range(seed, seed + count), options)
            seed += a.batch
            done += a.batch

    def summary(self):
        total = 0
        for options, s in self.stats.items():
            total += s['programs']
            known = ' (%d explained by known DOSBox faults)' % s['known'] if self.args.peer == 'dosbox' else ''
            print('%-13s %5d programs, %d not compiled, %d differences%s' % (
                options, s['programs'], s['not compiled'], s['differences'], known))
        print('%d programs, %d findings' % (total, len(self.findings)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--build', required=True)
    ap.add_argument('--seconds', type=float)
    ap.add_argument('--programs', type=int, help='programs per option set')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--options', default=','.join(machines.OPTION_FLAGS))
    ap.add_argument('--batch', type=int, default=40)
    ap.add_argument('--jobs', type=int, default=4)
    ap.add_argument('--out', default='difftest-findings')
    ap.add_argument('--no-shrink', action='store_true')
    ap.add_argument('--peer', choices=['dosbox', 'no-fpu'], default='dosbox')
    a = ap.parse_args()
    a.options = a.options.split(',')
    for o in a.options:
        if o not in machines.OPTION_FLAGS:
            ap.error('unknown option set %s' % o)
    if a.seconds is None and a.programs is None:
        a.seconds = 600
    a.build = os.path.abspath(a.build)
    a.out = os.path.abspath(a.out)
    if a.peer == 'dosbox' and not machines.dosbox_available():
        print('difftest: DOSBox (or dosbox-run\'s RUNWRAP.COM) is not available: nothing compared')
        return 1 if os.environ.get('CI') == 'true' else 77
    t = Tester(a)
    try:
        t.run()
    finally:
        t.summary()
        t.pool.shutdown()
        shutil.rmtree(t.work, ignore_errors=True)
    return 1 if t.findings else 0


if __name__ == '__main__':
    sys.exit(main())
