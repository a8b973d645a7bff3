' SIEVE: the primes below 100,000, ten times, sieved in ten blocks of
' 10,000 (an integer is 16 bits wide) by the primes up to 316. Every FOR
' body runs at least once, so the list of primes starts with 2.
DIM F%(9999)
DIM P%(100)
NP% = 1
P%(1) = 2
FOR N% = 3 TO 316
  Q% = 1
  FOR K% = 1 TO NP%
    IF N% MOD P%(K%) = 0 THEN Q% = 0
  NEXT K%
  IF Q% = 1 THEN NP% = NP% + 1: P%(NP%) = N%
NEXT N%
FOR R% = 1 TO 10
  C% = 0
  FOR B% = 0 TO 9
    FOR J% = 0 TO 9999
      F%(J%) = 0
    NEXT J%
    FOR K% = 1 TO NP%
      Q% = P%(K%)
      M% = (B% MOD Q%) * (10000 MOD Q%) MOD Q%
      S% = (Q% - M%) MOD Q%
      IF B% = 0 THEN S% = Q% + Q%
      FOR J% = S% TO 9999 STEP Q%
        F%(J%) = 1
      NEXT J%
    NEXT K%
    FOR J% = 0 TO 9999
      IF F%(J%) = 0 THEN C% = C% + 1
    NEXT J%
  NEXT B%
  C% = C% - 2
NEXT R%
PRINT C%
