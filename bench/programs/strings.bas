' STRINGS: a 2,000-character string built by concatenation, then cut with
' MID$, LEFT$ and RIGHT$ and searched with INSTR to its end; a hundred rounds.
T% = 0
FOR R% = 1 TO 100
  A$ = ""
  FOR I% = 1 TO 2000
    A$ = A$ + CHR$(65 + I% MOD 26)
  NEXT I%
  A$ = A$ + "#"
  FOR I% = 1 TO 1990 STEP 7
    B$ = MID$(A$, I%, 4) + "#"
    T% = (T% + INSTR(A$, B$)) MOD 10000
    C$ = LEFT$(A$, I%) + RIGHT$(A$, 2001 - I%)
    IF C$ <> A$ THEN T% = T% + 1
  NEXT I%
NEXT R%
PRINT T%; " "; LEN(A$)
