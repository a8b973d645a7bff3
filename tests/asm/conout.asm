; Console output through DOS against DOSBox: functions 02h, 06h and 09h and
; handle 1, with tabs, backspaces, bells, carriage returns, line feeds, a
; line longer than the screen and enough lines to scroll.
        cpu     8086
        org     100h

start:  mov     ah, 09h
        mov     dx, text
        int     21h
        mov     dl, 'A'
        mov     ah, 02h
        int     21h
        mov     dl, 9
        int     21h
        mov     dl, 'B'
        mov     ah, 06h
        int     21h
        mov     ah, 40h
        mov     bx, 1
        mov     cx, handle_end - handle_text
        mov     dx, handle_text
        int     21h
        mov     cx, 30                  ; enough lines to scroll the screen
.line:  push    cx
        mov     ah, 09h
        mov     dx, line
        int     21h
        pop     cx
        loop    .line
        mov     ax, 4C00h
        int     21h

text    db      'one', 9, 'two', 9, 'x', 8, 'y', 7, 13, 10
        db      'carriage', 13, 'CAR', 13, 10
        times   85 db '-'
        db      9, 'wrapped', 13, 10, '$'
handle_text db  13, 10, 'by handle', 9, '|', 13, 10
handle_end:
line    db      'line', 9, 'of text', 13, 10, '$'
