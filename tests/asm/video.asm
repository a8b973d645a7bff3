; BIOS video: teletype, cursor, character and attribute writes, scrolling,
; mode and page queries, in mode 3. The final screen is the result.
        cpu     8086
        org     100h
        jmp     main
%include "lib.inc"

main:
        ; teletype: CR, LF, BS, BEL and wrapping past column 79
        mov     si, t_hello
        call    puts
        call    newline
        mov     cx, 85
.wrap:  mov     al, 'a'
        add     al, cl
        and     al, 0Fh
        add     al, 'A'
        call    putc
        loop    .wrap
        call    newline

        ; cursor position and shape round trip
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 0305h               ; row 3, column 5
        int     10h
        mov     ah, 01h
        mov     cx, 0A0Bh
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        push    cx
        mov     ax, dx
        mov     si, t_pos
        call    show
        pop     ax
        mov     si, t_shape
        call    show
        mov     ah, 01h                 ; back to the usual shape
        mov     cx, 0607h
        int     10h

        ; mode, columns and page
        mov     ah, 0Fh
        int     10h
        push    bx
        mov     si, t_mode
        call    show
        pop     ax
        mov     al, ah
        xor     ah, ah
        mov     si, t_page
        call    show
        int     11h
        and     ax, 30h
        mov     si, t_equip
        call    show

        ; function 09h: ten cells in yellow on blue, cursor stays
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 050Ah
        int     10h
        mov     ax, 0958h               ; 'X'
        mov     bx, 001Eh
        mov     cx, 10
        int     10h
        ; function 0Ah: characters only, over the first five
        mov     ax, 0A6Fh               ; 'o'
        xor     bh, bh
        mov     cx, 5
        int     10h
        ; function 08h reads back character and attribute at the cursor
        mov     ah, 08h
        xor     bh, bh
        int     10h
        push    ax
        mov     ah, 02h
        mov     dx, 0600h
        int     10h
        pop     ax
        mov     si, t_cell
        call    show
        ; 09h with a count running past the end of a row
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 074Eh               ; row 7, column 78
        int     10h
        mov     ax, 092Bh               ; '+'
        mov     bx, 0070h
        mov     cx, 4
        int     10h

        ; fill rows 10..14 columns 10..30 with text, then scroll
        mov     dh, 10
.fill:  mov     ah, 02h
        xor     bh, bh
        mov     dl, 10
        int     10h
        mov     al, dh
        add     al, 'A' - 10
        mov     ah, 09h
        mov     bx, 0002h
        mov     cx, 21
        int     10h
        inc     dh
        cmp     dh, 15
        jb      .fill
        mov     ax, 0601h               ; up one line, new line in 4Fh
        mov     bh, 4Fh
        mov     cx, 0A0Ah
        mov     dx, 0E1Eh
        int     10h
        mov     ax, 0702h               ; down two lines, new lines in 1Fh
        mov     bh, 1Fh
        mov     cx, 0A0Ah
        mov     dx, 0E14h               ; the left part only
        int     10h
        mov     ax, 0600h               ; clear a window inside it
        mov     bh, 70h
        mov     cx, 0C19h
        mov     dx, 0D1Eh
        int     10h
        mov     ax, 0601h               ; bottom right beyond the screen
        mov     bh, 06h
        mov     cx, 1240h
        mov     dx, 30FFh
        int     10h

        ; function 13h: a string in one attribute, cursor moved after it;
        ; then character/attribute pairs with a CR LF, cursor left alone
        push    cs
        pop     es
        mov     ax, 1301h
        mov     bx, 005Eh
        mov     cx, s13_len
        mov     dx, 1402h               ; row 20, column 2
        mov     bp, s13
        int     10h
        mov     ax, 1302h
        xor     bh, bh
        mov     cx, p13_len
        mov     dx, 1502h
        mov     bp, p13
        int     10h
        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     ax, dx
        mov     si, t_after
        call    show

        ; teletype at the bottom row: the line that scrolls in is grey on
        ; black
        mov     ah, 02h
        xor     bh, bh
        mov     dx, 1800h
        int     10h
        mov     ax, 0920h
        mov     bx, 002Eh
        mov     cx, 80
        int     10h
        mov     ah, 02h
        mov     dx, 184Bh               ; row 24, column 75
        int     10h
        mov     si, t_tail
        call    puts
        mov     al, 8                   ; BS, then overwrite
        call    putc
        mov     al, '!'
        call    putc
        mov     al, 7                   ; BEL moves nothing
        call    putc
        mov     ah, 03h
        xor     bh, bh
        int     10h
        mov     ax, dx
        mov     si, t_end
        call    show

        mov     ax, 4C07h
        int     21h

t_hello db 'video test', 13, 'V', 10, 'x', 8, 'y', 7, 0
t_pos   db 'pos', 0
t_shape db 'shape', 0
t_mode  db 'mode', 0
t_page  db 'page', 0
t_equip db 'equip', 0
t_cell  db 'cell', 0
t_tail  db 'ABCDEFGHIJ', 0
t_end   db 'end', 0
t_after db 'after13', 0
s13     db 'string 13h'
s13_len equ $ - s13
p13     db 'p', 1Fh, 'a', 2Fh, 'i', 4Fh, 13, 0, 10, 0, 'r', 70h
p13_len equ ($ - p13) / 2
