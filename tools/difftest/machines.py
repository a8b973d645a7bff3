"""Compiling a case with kvnc and running it on the virtual PC and under DOSBox.

A case is a folder holding PROG.BAS; compile() adds PROG.EXE. A run copies
the executable into a fresh folder of its own (the program's drive C:), runs
it there and reads back what it left: the final screen as text, the exit
code and every file it wrote. DOSBox is slow to start, so run_dosbox() runs
a whole batch of cases in one DOSBox session through a batch file, each with
the RUNWRAP.COM of dosbox-run, which saves the screen and the exit code.
"""
import importlib.machinery
import importlib.util
import os
import shutil
import subprocess
import tempfile


def _dosbox_tools():
    """dosbox-run's folder: KVN_DOSBOX_TOOLS, else the shared folder beside
    the repository, else the copy kept in the tree."""
    if os.environ.get('KVN_DOSBOX_TOOLS'):
        return os.environ['KVN_DOSBOX_TOOLS']
    repo = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
    beside = os.path.join(os.path.dirname(repo), 'shared', 'tools', 'dosbox')
    return beside if os.path.isdir(beside) else os.path.join(repo, 'third_party', 'shared', 'tools', 'dosbox')


DOSBOX_TOOLS = _dosbox_tools()
RESULT_FILES = {'PROG.EXE', 'SCREEN.OUT', 'EXIT.OUT'}
OPTION_FLAGS = {
    'none': [],
    'range-check': ['--range-check'],
    'line-numbers': ['--line-numbers'],
    'on-error': ['--on-error', '--resume-next'],
    'events': ['--events'],
}


class Result:
    def __init__(self, screen, exit_code, files):
        self.screen, self.exit_code, self.files = screen, exit_code, files

    def differences(self, other):
        """The ways two runs of one program differ, as short texts."""
        out = []
        if self.exit_code != other.exit_code:
            out.append('exit code %s / %s' % (self.exit_code, other.exit_code))
        if self.screen != other.screen:
            out.append('screen')
        for name in sorted(set(self.files) | set(other.files)):
            if self.files.get(name) != other.files.get(name):
                out.append('file ' + name)
        return out


def dosbox_available():
    return shutil.which('dosbox') is not None and os.path.isfile(os.path.join(DOSBOX_TOOLS, 'RUNWRAP.COM'))


def _cp437():
    path = os.path.join(DOSBOX_TOOLS, 'dosbox-run')
    loader = importlib.machinery.SourceFileLoader('dosbox_run', path)
    spec = importlib.util.spec_from_loader('dosbox_run', loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module.CP437


_CP437 = None


def screen_text(raw):
    """The 80x25 character/attribute dump as dosbox-run prints it."""
    global _CP437
    if _CP437 is None:
        _CP437 = _cp437()
    rows = [''.join(_CP437[raw[(r * 80 + c) * 2]] for c in range(80)).rstrip() for r in range(25)]
    return '\n'.join(rows).rstrip('\n') + '\n'


def compile_case(build, case, options):
    """PROG.EXE from PROG.BAS; None when it compiles, else kvnc's messages."""
    p = subprocess.run([os.path.join(build, 'kvnc'), '--exe', '-o', 'PROG.EXE'] + OPTION_FLAGS[options] + ['PROG.BAS'],
                       cwd=case, capture_output=True, text=True, errors='replace')
    return None if p.returncode == 0 else (p.stderr or 'kvnc status %d' % p.returncode)


def _fresh_drive(case, where):
    if os.path.isdir(where):
        shutil.rmtree(where)
    os.makedirs(where)
    shutil.copy(os.path.join(case, 'PROG.EXE'), os.path.join(where, 'PROG.EXE'))


def _files(where):
    out = {}
    for name in os.listdir(where):
        if name.upper() not in RESULT_FILES and os.path.isfile(os.path.join(where, name)):
            with open(os.path.join(where, name), 'rb') as f:
                out[name.upper()] = f.read()
    return out


def run_vpc(build, case, timeout=30, options=(), name='vpc'):
    """kvnrun with OPTIONS more, on a drive of the case's folder NAME."""
    where = os.path.join(case, name)
    _fresh_drive(case, where)
    screen = os.path.join(case, name + '.screen')
    try:
        p = subprocess.run([os.path.join(build, 'kvnrun'), '--headless', '--timeout', str(timeout), '--drive', where,
                            '--screen', screen] + list(options) + ['PROG.EXE'], capture_output=True,
                           timeout=timeout + 30)
        code = p.returncode
    except subprocess.TimeoutExpired:
        code = 124
    text = open(screen, encoding='utf-8').read() if os.path.exists(screen) else ''
    return Result(text, code, _files(where))


def run_dosbox(cases, timeout_each=20):
    """Runs every case under DOSBox in one session; a list of Results."""
    root = tempfile.mkdtemp(prefix='difftest-box-')
    try:
        tools = os.path.join(root, 'tools')
        os.makedirs(tools)
        shutil.copy(os.path.join(DOSBOX_TOOLS, 'RUNWRAP.COM'), tools)
        open(os.path.join(tools, 'KEYS.IN'), 'wb').close()
        drive = os.path.join(root, 'c')
        lines = ['@echo off']
        for i, case in enumerate(cases):
            folder = 'C%04d' % i
            _fresh_drive(case, os.path.join(drive, folder))
            lines += ['cd \\' + folder, 'D:\\RUNWRAP.COM PROG.EXE', 'copy D:\\SCREEN.OUT SCREEN.OUT >NUL',
                      'copy D:\\EXIT.OUT EXIT.OUT >NUL']
        lines.append('exit')
        with open(os.path.join(drive, 'RUNALL.BAT'), 'w', newline='\r\n') as f:
            f.write('\n'.join(lines) + '\n')
        conf = os.path.join(root, 'dosbox.conf')
        with open(conf, 'w') as f:
            f.write('[sdl]\noutput=surface\n[dosbox]\nmachine=svga_s3\n[cpu]\ncore=dynamic\ncycles=max\n'
                    '[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n')
        env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy', HOME=root)
        cmd = ['dosbox', '-conf', conf, '-c', 'mount c "%s"' % drive, '-c', 'mount d "%s"' % tools, '-c', 'c:',
               '-c', 'RUNALL.BAT', '-c', 'exit']
        try:
            subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           timeout=10 + timeout_each * len(cases))
        except subprocess.TimeoutExpired:
            pass
        results = []
        for i, case in enumerate(cases):
            where = os.path.join(drive, 'C%04d' % i)
            try:
                raw = open(os.path.join(where, 'SCREEN.OUT'), 'rb').read()
                code = int(open(os.path.join(where, 'EXIT.OUT')).read().strip())
                results.append(Result(screen_text(raw), code, _files(where)))
            except (OSError, ValueError):
                # the session ended before this case: the program hung
                results.append(Result('', 124, _files(where)))
        return results
    finally:
        shutil.rmtree(root, ignore_errors=True)
