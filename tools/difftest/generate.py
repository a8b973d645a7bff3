"""Random valid BASIC programs that print every value they compute.

generate(seed, options) gives the lines of one program. Every value is
printed to the screen and to OUT.TXT, so that a difference anywhere in a
run shows in the final screen or in the files. The programs end on their
own: loops are counted, recursion is absent, and only the option sets that
allow a statement use it (ON ERROR and RESUME need --on-error and
--resume-next, out-of-range subscripts need --range-check).
"""
import random

INT_VARS = ['I%', 'J%', 'K%']
SNG_VARS = ['A!', 'B!']
DBL_VARS = ['X#', 'Y#']
STR_VARS = ['S$', 'T$']
ARRAYS = {'IA%': 'int', 'RA#': 'real', 'SA$': 'str'}
ARRAY_TOP = 6

# Formats for PRINT USING: digits, point, commas, signs, fill, dollar and
# exponent fields, and literal text around them.
USING_NUMBER = ['#', '###', '##.##', '#,###', '##,###.##', '+###', '###-', '**###', '**$##.##',
                '$$###.##', '##.##^^^^', '.###^^^^', '+#.#^^^^', '#####.', '-##', '###.#-', '#,###,###']
USING_STRING = ['!', '&', '\\  \\', '\\    \\']

FAILING = ['LOG(0)', 'LOG(-1)', 'SQR(-4)', '1 / Z#', 'EXP(1000)', 'CINT(40000)', 'ASC("")',
           'VAL("1E400")', '0 ^ -1']
FAILING_INT = ['1 \\ Z%', '7 MOD Z%', 'CINT(1E6)']

# Written when an expression of constants and the same expression of
# variables holding them give different values (difftest.py looks for it).
FOLD_MARK = 'FOLD<>'


class Program:
    def __init__(self, rng, options):
        self.rng = rng
        self.on_error = 'on-error' in options
        self.range_check = 'range-check' in options
        self.lines = []
        self.subs = []       # lines of SUB and DEF FN definitions (before the main program)
        self.gosubs = []     # subroutines behind END
        self.data = []
        self.depth = 0
        self.label = 0
        self.resume_labels = []  # RESUME label targets, chosen by R%

    def new_label(self):
        self.label += 1
        return 'L%d' % self.label

    # ---- expressions -----------------------------------------------------------
    def int_literal(self):
        r = self.rng
        return str(r.choice([r.randint(0, 9), r.randint(-100, 100), r.randint(-32768, 32767), 255, 1000]))

    def real_literal(self):
        r = self.rng
        k = r.randint(0, 5)
        if k == 0:
            return '%d.%d' % (r.randint(0, 999), r.randint(0, 99))
        if k == 1:
            return '%dE%d' % (r.randint(1, 99), r.randint(-9, 9))
        if k == 2:
            return '0.%03d' % r.randint(0, 999)
        if k == 3:
            return '%d.5' % r.randint(-50, 50)
        if k == 4:
            return '1E%d' % r.randint(-12, 12)
        return '%d#' % r.randint(-1000, 1000)

    def index(self):
        if self.range_check and self.rng.random() < 0.004:
            return str(self.rng.choice([-1, ARRAY_TOP + 1, 100]))
        return '(%s) AND 3' % self.int_expr(1) if self.rng.random() < 0.3 else str(self.rng.randint(0, ARRAY_TOP))

    def int_expr(self, d=2):
        r = self.rng
        if d <= 0 or r.random() < 0.3:
            k = r.randint(0, 3)
            if k == 0:
                return self.int_literal()
            if k == 1:
                return r.choice(INT_VARS)
            if k == 2:
                return 'IA%%(%s)' % self.index()
            return r.choice(['LEN(%s)' % self.str_expr(d - 1), 'ASC(%s + "a")' % self.str_expr(d - 1),
                             'INSTR(%s, %s)' % (self.str_expr(d - 1), self.str_expr(d - 1)),
                             'SGN(%s)' % self.real_expr(d - 1), 'FNI%%(%s)' % self.int_expr(d - 1)])
        k = r.randint(0, 9)
        a, b = self.int_expr(d - 1), self.int_expr(d - 1)
        if k == 0:
            return '(%s) %s (%s)' % (a, r.choice(['+', '-', '*']), b)
        # the dividend is never -32768 (see known_faults.py)
        if k == 1:
            return '((%s) OR 1) \\ ((%s) OR 1)' % (a, b)
        if k == 2:
            return '((%s) OR 1) MOD ((%s) OR 1)' % (a, b)
        if k == 3:
            return '(%s) %s (%s)' % (a, r.choice(['AND', 'OR', 'XOR']), b)
        if k == 4:
            return '(%s) %s %d' % (a, r.choice(['SHL', 'SHR']), r.randint(0, 15))
        if k == 5:
            return 'NOT (%s)' % a
        if k == 6:
            return '(%s) %s (%s)' % (self.real_expr(d - 1), r.choice(['=', '<', '>', '<=', '>=', '<>']),
                                     self.real_expr(d - 1))
        if k == 7:
            return '(%s %s %s)' % (self.str_expr(d - 1), r.choice(['=', '<', '>', '<>']), self.str_expr(d - 1))
        if k == 8:
            return 'CINT((%s) / 3)' % a
        return 'ABS(%s) \\ 2' % a

    def real_expr(self, d=2):
        r = self.rng
        if d <= 0 or r.random() < 0.3:
            k = r.randint(0, 4)
            if k == 0:
                return self.real_literal()
            if k == 1:
                return r.choice(SNG_VARS + DBL_VARS)
            if k == 2:
                return 'RA#(%s)' % self.index()
            if k == 3:
                return self.int_expr(d - 1)
            if self.on_error and r.random() < 0.2:
                return 'FNE#(%s)' % self.real_expr(d - 1)
            return 'FNR#(%s)' % self.real_expr(d - 1)
        k = r.randint(0, 11)
        a = self.real_expr(d - 1)
        if k <= 2:
            return '(%s) %s (%s)' % (a, r.choice(['+', '-', '*']), self.real_expr(d - 1))
        if k == 3:
            return '(%s) / (ABS(%s) + 1)' % (a, self.real_expr(d - 1))
        if k == 4:
            # no exponent that makes whole numbers of whole ones: DOSBox's
            # double-precision power is a little off them, which INT and the
            # comparisons would turn into a whole unit
            return '(ABS(%s) + 1) ^ %s' % (a, r.choice(['2.5', '0.37', '-1.5', '1.5']))
        # trigonometric arguments stay small: for large ones the argument
        # reduction of DOSBox's double-precision coprocessor goes wrong
        # (known_faults.py), and the difference would swamp the rest; the
        # cosine's stays off 3 x ATN(large) = 3pi/2, a zero, where the same
        # loss leaves DOSBox's result with few right digits
        if k == 5:
            return r.choice(['ATN(%s)', 'ABS(%s)', 'INT(%s)', 'SGN(%s)', 'SIN(ATN(%s) * 3)', 'COS(ATN(%s) * 3 + 0.5)']) % a
        if k == 6:
            return 'TAN(ATN(%s) / 2)' % a
        if k == 7:
            return 'SQR(ABS(%s))' % a
        if k == 8:
            return 'LOG(ABS(%s) + 1)' % a
        if k == 9:
            return 'EXP(ATN(%s))' % a
        if k == 10:
            # VAL of a real's own text would carry DOSBox's digits into values
            return 'VAL(%s)' % r.choice(['STR$(%s)' % self.int_expr(d - 1), '"%s"' % self.real_literal().rstrip('#'),
                                         '" 12.5E2"', '"-7x"'])
        return 'CVD(MKD$(%s))' % a

    def str_expr(self, d=2):
        r = self.rng
        if d <= 0 or r.random() < 0.3:
            k = r.randint(0, 3)
            if k == 0:
                return '"%s"' % ''.join(r.choice('abcXYZ 019,.-') for _ in range(r.randint(0, 8)))
            if k == 1:
                return r.choice(STR_VARS)
            if k == 2:
                return 'SA$(%s)' % self.index()
            return 'FNS$(%s)' % self.str_expr(d - 1)
        k = r.randint(0, 11)
        a = self.str_expr(d - 1)
        n = '(%s) AND 15' % self.int_expr(d - 1)
        if k == 0:
            return 'LEFT$(%s + %s, 30)' % (a, self.str_expr(d - 1))
        if k == 1:
            return '%s(%s, %s)' % (r.choice(['LEFT$', 'RIGHT$']), a, n)
        if k == 2:
            return 'MID$(%s, (%s) AND 7 + 1, %s)' % (a, self.int_expr(d - 1), n)
        if k == 3:
            return 'CHR$(((%s) AND 63) + 32)' % self.int_expr(d - 1)
        if k == 4:
            # a real's text only ever gets printed: under DOSBox its digits
            # can differ (known_faults.py), and its length with them
            return 'STR$(%s)' % self.int_expr(d - 1)
        if k == 5:
            return '%s(%s)' % (r.choice(['UCASE$', 'LCASE$', 'LTRIM$', 'RTRIM$']), a)
        if k == 6:
            return 'SPACE$(%s)' % n
        if k == 7:
            return 'STRING$(%s, %d)' % (n, r.randint(33, 126))
        if k == 8:
            return '%s(%s)' % (r.choice(['HEX$', 'OCT$', 'BIN$']), self.int_expr(d - 1))
        if k == 9:
            return 'MKI$(%s)' % self.int_expr(d - 1)
        if k == 10:
            return 'LEFT$(SPACE$(3) + %s + "  ", 20)' % a
        return 'LEFT$(%s, LEN(%s) \\ 2)' % (a, a)

    # ---- constants against variables ---------------------------------------------------
    # An integer expression of literals, and the same with each literal in a
    # variable of its own (assigned in `assigns`): the compiler works out the
    # first, the program the second, and the two must agree.
    def constant_pair(self, d, assigns):
        r = self.rng
        if d <= 0 or r.random() < 0.25:
            k = r.randint(0, 2)
            if k == 0:
                return self.literal_pair('K', self.int_literal(), assigns)
            # alone, a real may come near the ends of the integer range
            a = self.literal_pair('R', r.choice(['%d.5' % r.randint(-32769, 32767),
                                                 '%d.%d' % (r.randint(-32769, 32767), r.randint(0, 9))]), assigns)
            return ('CINT(%s)' % a[0], 'CINT(%s)' % a[1]) if k == 1 else ('(%s) OR 0' % a[0], '(%s) OR 0' % a[1])
        k = r.randint(0, 7)
        a = self.constant_pair(d - 1, assigns)
        if k <= 4:
            b = self.constant_pair(d - 1, assigns)
            form = ['(%s) ' + r.choice(['+', '-', '*']) + ' (%s)', '((%s) OR 1) \\ ((%s) OR 1)',
                    '((%s) OR 1) MOD ((%s) OR 1)', '(%s) ' + r.choice(['AND', 'OR', 'XOR']) + ' (%s)',
                    '(%s) ' + r.choice(['SHL', 'SHR']) + ' ((%s) AND 15)'][k]
            return form % (a[0], b[0]), form % (a[1], b[1])
        if k == 5:
            return 'NOT (%s)' % a[0], 'NOT (%s)' % a[1]
        if k == 6:
            a, b = self.real_constant_pair(d - 1, assigns), self.real_constant_pair(d - 1, assigns)
            op = r.choice(['=', '<', '>', '<=', '>=', '<>'])
            return '(%s) %s (%s)' % (a[0], op, b[0]), '(%s) %s (%s)' % (a[1], op, b[1])
        a = self.real_constant_pair(d - 1, assigns)
        return 'CINT(%s)' % a[0], 'CINT(%s)' % a[1]

    def real_constant_pair(self, d, assigns):
        r = self.rng
        if d <= 0 or r.random() < 0.3:
            if r.random() < 0.3:
                return self.constant_pair(0, assigns)
            return self.literal_pair('R', self.small_real_literal(), assigns)
        a, b = self.real_constant_pair(d - 1, assigns), self.real_constant_pair(d - 1, assigns)
        if r.random() < 0.7:
            op = r.choice(['+', '-', '*'])
            return '(%s) %s (%s)' % (a[0], op, b[0]), '(%s) %s (%s)' % (a[1], op, b[1])
        return '(%s) / ((%s) * (%s) + 1)' % (a[0], b[0], b[0]), '(%s) / ((%s) * (%s) + 1)' % (a[1], b[1], b[1])

    def small_real_literal(self):
        r = self.rng
        return r.choice(['%d.%02d' % (r.randint(-300, 300), r.randint(0, 99)), '%d.5' % r.randint(-300, 300),
                         '%dE-%d' % (r.randint(1, 99), r.randint(1, 3)), '1E%d' % r.randint(-5, 2)])

    @staticmethod
    def literal_pair(kind, literal, assigns):
        name = '%sC%d%s' % (kind, len(assigns), '%' if kind == 'K' else '#')
        assigns.append('%s = %s' % (name, literal))
        return literal, name

    def folding_check(self):
        assigns = []
        c, v = self.constant_pair(2, assigns)
        # one line, so that shrinking never parts the variables from the
        # test; the values go through FC%/FV%, so that under RESUME NEXT an
        # error on both sides leaves them equal rather than running the THEN
        self.lines.append(': '.join(assigns + ['FC%% = 0: FV%% = 0: FC%% = %s: FV%% = %s' % (c, v),
                                               'IF FC%% <> FV%% THEN PRINT "%s": PRINT #1, "%s"' % (
                                                   FOLD_MARK, FOLD_MARK)]))
        self.show(c)

    # ---- statements --------------------------------------------------------------------
    def show(self, *items):
        """PRINT to the screen and to OUT.TXT, the items apart."""
        items = '; "|"; '.join(items)
        self.lines.append('PRINT %s' % items)
        self.lines.append('PRINT #1, %s' % items)

    def assignment(self):
        r = self.rng
        k = r.randint(0, 6)
        if k == 0:
            v = r.choice(INT_VARS)
            self.lines.append('%s = %s' % (v, self.int_expr()))
        elif k in (1, 2):
            v = r.choice(SNG_VARS + DBL_VARS)
            self.lines.append('%s = %s' % (v, self.real_expr()))
        elif k == 3:
            v = r.choice(STR_VARS)
            self.lines.append('%s = LEFT$(%s, 40)' % (v, self.str_expr()))
        elif k == 4:
            v = 'IA%%(%s)' % self.index()
            self.lines.append('%s = %s' % (v, self.int_expr()))
        elif k == 5:
            v = 'RA#(%s)' % self.index()
            self.lines.append('%s = %s' % (v, self.real_expr()))
        else:
            v = 'SA$(%s)' % self.index()
            self.lines.append('%s = %s' % (v, self.str_expr()))
        self.show('"%s="' % v.replace('"', ''), v)

    def print_using(self):
        r = self.rng
        if r.random() < 0.25:
            fmt, item = r.choice(USING_STRING), self.str_expr()
        else:
            fmt, item = r.choice(USING_NUMBER), r.choice([self.real_expr(), self.int_expr(), self.real_literal()])
        if r.random() < 0.3:
            fmt = '[' + fmt + ']'
        self.show('USING "%s"; %s' % (fmt, item))

    def block(self, n):
        for _ in range(n):
            # a statement whose lines came out too long for a source line is
            # made again
            for _ in range(8):
                mark, labels, data = len(self.lines), len(self.resume_labels), len(self.data)
                self.statement()
                if all(len(line) <= 200 for line in self.lines[mark:]):
                    break
                del self.lines[mark:]
                del self.resume_labels[labels:]
                del self.data[data:]

    def statement(self):
        r = self.rng
        k = r.randint(0, 16) if self.depth < 2 else r.choice([0, 1, 2, 3, 4, 5, 6, 13])
        if k <= 2:
            self.assignment()
        elif k == 3:
            self.print_using()
        elif k == 4:
            self.show(self.int_expr(), self.real_expr(), self.str_expr())
        elif k == 5:
            label = 'D%d' % (len(self.data) + 1)
            self.lines.append('RESTORE %s: READ %s, %s, %s' % (label, r.choice(INT_VARS), r.choice(DBL_VARS),
                                                            r.choice(STR_VARS)))
            self.data.append('%s: DATA %s, %s, "%s"' % (label, r.randint(-999, 999), self.real_literal().rstrip('#'),
                                                        r.choice(['x,y', 'abc', ''])))
            self.show('I%', 'J%', 'K%', 'X#', 'Y#', 'S$', 'T$')
        elif k == 6:
            self.lines.append('INCR %s, %s' % (r.choice(INT_VARS), r.randint(1, 9)))
            self.lines.append('DECR %s, 0.25' % r.choice(SNG_VARS))
            self.show('I%', 'J%', 'K%', 'A!', 'B!')
        elif k == 7:
            self.depth += 1
            self.lines.append('IF %s THEN' % self.int_expr())
            self.block(r.randint(1, 3))
            if r.random() < 0.5:
                self.lines.append('ELSE')
                self.block(r.randint(1, 2))
            self.lines.append('END IF')
            self.depth -= 1
        elif k == 8:
            self.depth += 1
            c = 'C%d%%' % self.depth  # its own counter at each depth
            self.lines.append('FOR %s = %d TO %d STEP %d' % (c, r.randint(-3, 3), r.randint(-3, 6), r.choice([1, 2, -1])))
            self.block(r.randint(1, 3))
            self.show('"%s="' % c, c)
            self.lines.append('NEXT')
            self.depth -= 1
        elif k == 9:
            self.depth += 1
            c = 'W%d%%' % self.depth
            self.lines.append('%s = 0' % c)
            if r.random() < 0.5:
                self.lines.append('WHILE %s < %d' % (c, r.randint(0, 3)))
                self.lines.append('INCR %s' % c)
                self.block(r.randint(1, 2))
                self.lines.append('WEND')
            else:
                self.lines.append('DO')
                self.lines.append('INCR %s' % c)
                self.block(r.randint(1, 2))
                self.lines.append('LOOP UNTIL %s >= %d' % (c, r.randint(1, 3)))
            self.depth -= 1
        elif k == 10:
            self.lines.append('GOSUB G%d' % r.randint(1, 2))
        elif k == 11:
            self.lines.append('N1%% = %s: Q1# = %s' % (self.int_expr(), self.real_expr()))
            self.lines.append('P N1%, Q1#')
        elif k == 12:
            self.files()
        elif k == 13 and self.on_error:
            resume = r.random() < 0.3
            if resume:
                self.resume_labels.append(self.new_label())
                self.lines.append('R%% = %d' % len(self.resume_labels))
            self.lines.append(r.choice(['Y# = %s', 'PRINT %s', 'A! = 1 + %s * 2']) % r.choice(FAILING))
            if r.random() < 0.5:
                self.lines.append('I%% = %s' % r.choice(FAILING_INT))
            if resume:
                self.lines.append('%s: R%% = 0' % self.resume_labels[-1])
            self.show('"after"', 'ERR')
        elif k == 14:
            self.lines.append('ON (%s) AND 3 GOSUB G1, G2' % self.int_expr())
        elif k == 16:
            self.folding_check()
        else:
            self.show(self.int_expr(), 'FNR#(%s)' % self.real_expr(), 'FNS$(%s)' % self.str_expr())

    def files(self):
        r = self.rng
        name = 'F%d.TXT' % r.randint(1, 3)
        mode = r.choice(['OUTPUT', 'APPEND'])
        self.lines.append('OPEN "%s" FOR %s AS #2' % (name, mode))
        self.lines.append('PRINT #2, %s; "|"; %s' % (self.real_expr(), self.str_expr()))
        self.lines.append('WRITE #2, %s, %s' % (self.int_expr(), self.str_expr()))
        self.lines.append('CLOSE #2')
        self.lines.append('OPEN "%s" FOR INPUT AS #2' % name)
        self.lines.append('LINE INPUT #2, L$')
        self.lines.append('CLOSE #2')
        self.show('"line:"', 'L$')

    def build(self):
        r = self.rng
        out = []
        out.append('DEF FNI%(N%)')
        out.append('FNI% = (N% * 3 + 1) AND 255')
        out.append('END DEF')
        out.append('DEF FNR#(Q#)')
        out.append('FNR# = Q# / 2 + %s' % self.real_literal())
        out.append('END DEF')
        out.append('DEF FNS$(Q$)')
        out.append('FNS$ = "<" + LEFT$(Q$, 5) + ">"')
        out.append('END DEF')
        out.append('DEF FNE#(Q#)')
        out.append('FNE# = LOG(Q#) + 1')
        out.append('END DEF')
        out.append('SUB P (N%, Q#)')
        out.append('PRINT "P|"; N%; "|"; Q#')
        out.append('PRINT #1, "P|"; N%; "|"; Q#')
        out.append('END SUB')
        out.append('DIM IA%%(%d), RA#(%d), SA$(%d)' % (ARRAY_TOP, ARRAY_TOP, ARRAY_TOP))
        out.append('OPEN "OUT.TXT" FOR OUTPUT AS #1')
        if self.on_error:
            out.append('ON ERROR GOTO HANDLER')
        out.append('Z%% = 0: Z# = 0: X# = %s: A! = %s' % (self.real_literal(), self.real_literal()))
        self.block(r.randint(8, 20))
        out.extend(self.lines)
        out.append('CLOSE')
        out.append('END')
        self.lines = []
        for g in (1, 2):
            self.lines.append('G%d:' % g)
            self.depth = 2
            self.block(r.randint(1, 2))
            self.lines.append('RETURN')
        if self.on_error:
            self.lines.append('HANDLER:')
            self.lines.append('PRINT "error|"; ERR; "|"; ERL')
            self.lines.append('PRINT #1, "error|"; ERR; "|"; ERL')
            for i, label in enumerate(self.resume_labels):
                self.lines.append('IF R%% = %d THEN RESUME %s' % (i + 1, label))
            self.lines.append(r.choice(['RESUME NEXT', 'RESUME NEXT', 'IF ERR = 25 THEN Z% = 1: Z# = 1: RESUME',
                                        'RESUME NEXT']))
        out.extend(self.lines)
        out.extend(self.data)
        out.append('DATA 1, 2, "z"')
        return out


def generate(seed, options):
    # each option set gets programs of its own
    return Program(random.Random('%d %s' % (seed, options)), options).build()


if __name__ == '__main__':
    import sys
    # generate.py SEED [OPTION-SET]: the program difftest.py makes for them
    print('\n'.join(generate(int(sys.argv[1]) if len(sys.argv) > 1 else 1, sys.argv[2] if len(sys.argv) > 2 else 'none')))
