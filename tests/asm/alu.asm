; A register ALU loop for the speed comparison: N x 65536 passes of eight
; instructions (N from the command tail, 200 without one), then a line and
; exit code 0.
        cpu     8086
        org     100h
        mov     si, 81h
        xor     dx, dx
.digit: lodsb
        cmp     al, ' '
        je      .digit
        sub     al, '0'
        jb      .parsed
        cmp     al, 9
        ja      .parsed
        mov     bx, dx                  ; dx = dx * 10 + digit
        shl     dx, 1
        shl     dx, 1
        add     dx, bx
        shl     dx, 1
        xor     ah, ah
        add     dx, ax
        jmp     .digit
.parsed:
        test    dx, dx
        jnz     .outer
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
