; The clock: the tick counter at 0040:006C advances, INT 1Ah function 00h
; reads the same counter, a program's INT 1Ch and INT 08h handlers (the
; latter chaining to the old vector) run once a tick; the speaker ports and
; the display status port do what programs expect. Prints one verdict per
; check; exit code 0 when all passed.
        cpu     8086
        org     100h
        jmp     main
%include "lib.inc"

main:
        xor     bp, bp                  ; failures
        ; hook 1Ch and 08h
        mov     ax, 351Ch
        int     21h
        mov     [old1c], bx
        mov     [old1c+2], es
        mov     ax, 251Ch
        mov     dx, int1c
        int     21h
        mov     ax, 3508h
        int     21h
        mov     [old08], bx
        mov     [old08+2], es
        mov     ax, 2508h
        mov     dx, int08
        int     21h

        ; five ticks by the counter in the data area
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     bx, [6Ch]
.sync:  cmp     bx, [6Ch]               ; start on a tick edge
        je      .sync
        mov     bx, [6Ch]
        mov     word [cs:count1c], 0
        mov     word [cs:count08], 0
        add     bx, 5
.wait:  cmp     bx, [6Ch]
        jne     .wait
        pop     ds
        mov     si, t_1c
        mov     ax, [count1c]
        call    verdict5
        mov     si, t_08
        mov     ax, [count08]
        call    verdict5

        ; INT 1Ah 00h against the counter, with the timer held off
        cli
        mov     ah, 00h
        int     1Ah
        push    ds
        mov     ax, 40h
        mov     ds, ax
        mov     ax, [6Ch]
        mov     bx, [6Eh]
        pop     ds
        sti
        mov     si, t_1a
        cmp     ax, dx
        jne     .bad1a
        cmp     bx, cx
        jne     .bad1a
        call    ok
        jmp     .spk
.bad1a: call    bad

.spk:   ; the speaker on for a moment and off again
        mov     al, 0B6h
        out     43h, al
        mov     ax, 1193
        out     42h, al
        mov     al, ah
        out     42h, al
        in      al, 61h
        or      al, 3
        out     61h, al
        and     al, 0FCh
        out     61h, al
        mov     si, t_spk
        call    ok

        ; display status: a retrace begins and ends within a bounded wait
        mov     dx, 3DAh
        mov     cx, 0FFFFh
.r1:    in      al, dx
        test    al, 8
        jnz     .r2
        loop    .r1
        jmp     .badr
.r2:    mov     cx, 0FFFFh
.r3:    in      al, dx
        test    al, 8
        jz      .rok
        loop    .r3
.badr:  mov     si, t_3da
        call    bad
        jmp     .restore
.rok:   mov     si, t_3da
        call    ok

.restore:
        push    ds
        lds     dx, [old1c]
        mov     ax, 251Ch
        int     21h
        pop     ds
        push    ds
        lds     dx, [old08]
        mov     ax, 2508h
        int     21h
        pop     ds
        mov     ax, bp
        mov     ah, 4Ch
        int     21h

; AX = count over five ticks: 4 to 6 passes (the edges are not exact)
verdict5:
        cmp     ax, 4
        jb      bad
        cmp     ax, 6
        ja      bad
ok:     call    puts
        push    si
        mov     si, t_ok
        call    puts
        pop     si
        ret
bad:    call    puts
        push    si
        mov     si, t_bad
        call    puts
        pop     si
        inc     bp
        ret

int1c:  inc     word [cs:count1c]
        iret
int08:  inc     word [cs:count08]
        pushf
        call    far [cs:old08]
        iret

old1c   dd 0
old08   dd 0
count1c dw 0
count08 dw 0
t_1c    db 'int 1Ch', 0
t_08    db 'int 08h', 0
t_1a    db 'int 1Ah', 0
t_spk   db 'speaker', 0
t_3da   db 'port 3DAh', 0
t_ok    db ' ok', 13, 10, 0
t_bad   db ' FAILED', 13, 10, 0
