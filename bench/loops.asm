; The four kinds of processor work the speed comparison times, one program
; for both machines:
;
;   LOOPS L N      L = A (ALU and flag-dependent jumps), M (string moves and
;                  memory operands), C (near and far calls, push, pop, ret)
;                  or F (8087 arithmetic); N passes of the loop's inner
;                  count (1..65535, 1 without a number).
;
; Exit code 0 after the run, 2 for a bad letter.
        cpu     8086
        org     100h

        mov     si, 81h
        call    skip_blanks
        lodsb
        and     al, 0DFh                ; upper case
        mov     [kind], al
        call    skip_blanks
        xor     dx, dx
.digit: lodsb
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
        jnz     .counted
        inc     dx
.counted:
        mov     [passes], dx
        mov     ax, cs                  ; the far call's segment, as a loader
        mov     [calls.far_site + 3], ax      ; would have fixed it up
        mov     al, [kind]
        cmp     al, 'A'
        je      alu
        cmp     al, 'M'
        je      memory
        cmp     al, 'C'
        je      calls
        cmp     al, 'F'
        je      fpu
        mov     ax, 4C02h
        int     21h

skip_blanks:
        cmp     byte [si], ' '
        jne     .done
        inc     si
        jmp     skip_blanks
.done:  ret

done:   mov     ax, 4C00h
        int     21h

; Register arithmetic with the carry and the conditional jumps that read
; the flags the arithmetic left.
alu:    mov     dx, [passes]
.outer: mov     cx, 20000
.inner: add     ax, bx
        xor     si, ax
        adc     di, si
        sub     bx, 3
        rol     bp, 1
        inc     bp
        and     ax, 7FFFh
        cmp     ax, si
        jb      .below
        inc     bx
.below: loop    .inner
        dec     dx
        jnz     .outer
        jmp     done

; Block moves and fills with the loads, stores and read-modify-writes of
; memory operands around them.
memory: mov     dx, [passes]
        cld
.outer: mov     bp, 1000
.inner: mov     si, buf_a
        mov     di, buf_b
        mov     cx, 200
        rep     movsb
        mov     di, buf_c
        mov     cx, 100
        mov     ax, bp
        rep     stosw
        mov     bx, [buf_a + 6]
        add     [buf_b + 8], bx
        mov     al, [bx + si - 40]
        mov     [di - 2], al
        inc     word [counter]
        dec     bp
        jnz     .inner
        dec     dx
        jnz     .outer
        jmp     done

; Procedure calls as compiled code makes them: arguments pushed, a frame
; built on BP, registers saved and restored, near and far returns.
calls:  mov     dx, [passes]
.outer: mov     cx, 10000
.inner: push    cx
        call    near_proc
.far_site:
        call    0:far_proc              ; segment patched at start-up
        add     sp, 2
        loop    .inner
        dec     dx
        jnz     .outer
        jmp     done

near_proc:
        push    ax
        push    bx
        mov     ax, [counter]
        add     ax, bx
        mov     [counter], ax
        pop     bx
        pop     ax
        ret

far_proc:
        push    bp
        mov     bp, sp
        push    si
        mov     si, [bp + 6]
        add     [counter], si
        pop     si
        pop     bp
        retf

; A real-number recurrence: x = (x * b + c) / d, stored back each time.
fpu:    mov     dx, [passes]
        fninit
.outer: mov     cx, 5000
.inner: fld     qword [x]
        fmul    qword [b]
        fadd    qword [c]
        fdiv    qword [d]
        fstp    qword [x]
        loop    .inner
        dec     dx
        jnz     .outer
        jmp     done

kind    db      0
passes  dw      0
counter dw      0
x       dq      1.0
b       dq      0.9999999
c       dq      0.5
d       dq      1.5

        align   2
buf_a   times 256 db 7
buf_b   times 256 db 0
buf_c   times 256 db 0
