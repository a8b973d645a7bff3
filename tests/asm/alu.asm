; A register ALU loop for the speed comparison: 200 x 65536 passes of eight
; instructions, then a line and exit code 0.
        cpu     8086
        org     100h
        mov     dx, 200
.outer: xor     cx, cx
.inner: add     ax, bx
        xor     si, ax
        adc     di, si
        sub     bx, 3
        shl     bp, 1
        inc     bp
        and     ax, 7FFFh
        loop    .inner
        dec     dx
        jnz     .outer
        mov     ah, 09h
        mov     dx, msg
        int     21h
        mov     ax, 4C00h
        int     21h
msg     db      'alu done', 13, 10, '$'
