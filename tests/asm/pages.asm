; Display pages of mode 3 (each with its own cursor, writes to a page that
; is not shown, function 0Fh naming the active page), then mode 7, where
; the final screen is read from B000h and shows what was found. Exit code 9.
        cpu     8086
        org     100h
        jmp     main
%include "lib.inc"

main:
        ; page 1: cursor, a row of cells, then shown and written by teletype
        mov     ah, 02h
        mov     bh, 1
        mov     dx, 0204h
        int     10h
        mov     ax, 0950h               ; 'P'
        mov     bx, 0131h
        mov     cx, 6
        int     10h
        mov     ax, 0501h
        int     10h
        mov     ah, 0Fh
        int     10h
        mov     [active], bh
        mov     ax, 0E71h               ; 'q' on the active page, at its cursor
        int     10h
        mov     ah, 03h
        mov     bh, 1
        int     10h
        mov     [cur1], dx
        mov     ah, 08h                 ; what is under page 1's cursor
        mov     bh, 1
        int     10h
        mov     [cell1], ax
        mov     ax, 0500h
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     [cur0], dx
        ; border colour: nothing to see in text, nothing must break
        mov     ah, 0Bh
        mov     bx, 0001h
        int     10h

        ; mode 7: a clear monochrome screen at B000h
        mov     ax, 0007h
        int     10h
        mov     ah, 0Fh
        int     10h
        mov     si, t_mode
        xor     ah, ah
        call    show
        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     ax, dx
        mov     si, t_pos
        call    show
        call    newline
        mov     si, t_active
        mov     al, [active]
        xor     ah, ah
        call    show
        mov     si, t_cur1
        mov     ax, [cur1]
        call    show
        mov     si, t_cell1
        mov     ax, [cell1]
        call    show
        mov     si, t_cur0
        mov     ax, [cur0]
        call    show
        call    newline
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0305h
        int     10h
        mov     ax, 0948h               ; 'H' bright, 'U' underlined, 'R' reverse
        mov     bx, 000Fh
        mov     cx, 3
        int     10h
        mov     dx, 0308h
        mov     ah, 02h
        int     10h
        mov     ax, 0955h
        mov     bx, 0001h
        mov     cx, 3
        int     10h
        mov     dx, 030Bh
        mov     ah, 02h
        int     10h
        mov     ax, 0952h
        mov     bx, 0070h
        mov     cx, 3
        int     10h
        mov     ax, 0601h               ; and a scroll in a window
        mov     bh, 07h
        mov     cx, 0200h
        mov     dx, 034Fh
        int     10h
        mov     ax, 4C09h
        int     21h

active  db 0
cur0    dw 0
cur1    dw 0
cell1   dw 0
t_active db 'active', 0
t_cur1  db 'cursor1', 0
t_cell1 db 'cell1', 0
t_cur0  db 'cursor0', 0
t_mode  db 'mode', 0
t_pos   db 'pos', 0
