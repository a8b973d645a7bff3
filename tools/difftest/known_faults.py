"""DOSBox's own faults, which explain some differences away.

- Its coprocessor computes in double precision, not in the 80-bit extended
  precision of an 8087 (and of the virtual PC). The run-time's conversions
  between text and reals do not depend on it (they are exact where it
  matters), but it loses digits in the argument reduction of SIN, COS and
  TAN, in the other transcendental functions and in long chains of
  operations, so numbers equal to within 1E-7 of their size count as the
  same, and, where a subtraction cancelled the leading digits, numbers
  less than 1E-12 apart.
- When a program dies of a run-time error, what its open files keep is what
  the run-time's buffers had written out; a number written with one digit
  more or less moves that point. A file is put down to the faults above
  when, in such a run, the shorter one is the start of the longer.

Avoided by the generator rather than explained:
- DOSBox's processor is a 386: a word IDIV whose quotient is -32768 gives
  that quotient, where the 8086 (and the virtual PC) raises the divide
  error, so -32768 \ 1 and -32768 MOD 1 end a program with error 25 only
  on the 8086. The generated programs never divide -32768. Its shifts
  take the count modulo 32, where the 8086 shifts by all of it (X SHR 40
  is 0 on the 8086); the generated counts stay below 16.
"""
import re

_SEPARATORS = re.compile(r'[|\s=<>\[\]:,"\x00-\x1f]+')


def _number(token):
    try:
        return float(token.replace('D', 'E'))
    except ValueError:
        return None


def _same_but_digits(a, b, cut=False):
    if a == b:
        return True
    ta, tb = _SEPARATORS.split(a), _SEPARATORS.split(b)
    if cut:
        # the last token of the shorter may be cut short as well
        n = min(len(ta), len(tb))
        ta, tb = ta[:n - 1], tb[:n - 1]
    if len(ta) != len(tb):
        return False
    for x, y in zip(ta, tb):
        if x == y:
            continue
        nx, ny = _number(x), _number(y)
        if nx is None or ny is None:
            return False
        if abs(nx - ny) <= max(1e-7 * max(abs(nx), abs(ny)), 1e-12):
            continue
        return False
    return True


def _unwrapped(screen):
    """The screen's text with each full row joined to the next, so that a
    number the row's end cut in two is one number again."""
    rows = screen.split('\n')
    return ''.join(row if len(row) == 80 else row + '\n' for row in rows)


def explains(vpc, box):
    """Whether DOSBox's known faults account for every difference."""
    if vpc.exit_code != box.exit_code or set(vpc.files) != set(box.files):
        return False
    if not _same_but_digits(_unwrapped(vpc.screen), _unwrapped(box.screen)):
        return False
    died = vpc.exit_code != 0
    for name, data in vpc.files.items():
        if not _same_but_digits(data.decode('latin-1'), box.files[name].decode('latin-1'), died):
            return False
    return True
