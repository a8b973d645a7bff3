; Memory blocks against DOSBox, in values that do not depend on where DOS
; itself ends: carries, error codes, and sizes relative to the largest block.
        cpu     8086
        org     100h

start:  mov     sp, stack_top
        mov     bx, (stack_top - start + 100h + 15) / 16
        mov     ah, 4Ah                 ; keep only what the program needs
        int     21h
        call    flag
        mov     bx, 0FFFFh              ; ask for everything: refused, largest in BX
        mov     ah, 48h
        int     21h
        call    result
        mov     [largest], bx
        sub     bx, 100h
        mov     ah, 48h                 ; all but 100h paragraphs
        int     21h
        call    flag
        mov     [block], ax
        mov     es, [block]             ; grow into the rest
        mov     bx, [largest]
        mov     ah, 4Ah
        int     21h
        call    flag
        mov     es, [block]
        mov     bx, 0FFFFh
        mov     ah, 4Ah
        int     21h
        call    result
        mov     ax, [largest]
        sub     ax, bx
        call    doshex
        mov     es, [block]
        mov     bx, 10h                 ; shrink, then the rest is free again
        mov     ah, 4Ah
        int     21h
        call    flag
        mov     bx, 0FFFFh
        mov     ah, 48h
        int     21h
        mov     ax, [largest]
        sub     ax, bx
        call    doshex
        mov     es, [block]
        mov     ah, 49h
        int     21h
        call    flag
        mov     ax, cs                  ; not a block
        add     ax, 3
        mov     es, ax
        mov     ah, 49h
        int     21h
        call    result
        mov     ax, 4C00h
        int     21h

; Prints N or C for the carry flag; keeps every register.
flag:   pushf
        push    ax
        push    dx
        mov     dl, 'N'
        jnc     .put
        mov     dl, 'C'
.put:   mov     ah, 2
        int     21h
        mov     dl, ' '
        int     21h
        pop     dx
        pop     ax
        popf
        ret

; The carry flag, then AX.
result: call    flag
        jmp     doshex

%include "lib.inc"

largest dw      0
block   dw      0
        times 256 db 0
stack_top:
