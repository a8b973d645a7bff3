; Processes against DOSBox: a parent shrinks its block, writes a child
; program, opens a file the child inherits, runs the child with a command
; tail and prints what 4Bh and 4Dh say; then exec failures.
        cpu     8086
        org     100h

start:  mov     sp, stack_top
        mov     bx, (stack_top - start + 100h + 15) / 16
        mov     ah, 4Ah
        int     21h
        mov     ax, 0                   ; the segment in AX is DOS's own business
        call    result

        mov     ah, 3Ch                 ; write CHILD.COM
        xor     cx, cx
        mov     dx, child_name
        int     21h
        mov     bx, ax
        mov     ah, 40h
        mov     cx, child_end - child
        mov     dx, child
        int     21h
        mov     ah, 3Eh
        int     21h

        mov     ah, 3Ch                 ; the file the child writes into
        xor     cx, cx
        mov     dx, log_name
        int     21h
        mov     [log], ax
        call    result

        mov     [block + 4], cs
        mov     [block + 8], cs
        mov     [block + 12], cs
        mov     ax, 4B00h
        mov     dx, child_name
        mov     bx, block
        int     21h
        call    result
        mov     ah, 4Dh
        int     21h
        call    result

        mov     bx, [log]               ; the child's write went to our file too
        mov     ax, 4201h
        xor     cx, cx
        xor     dx, dx
        int     21h
        call    result
        mov     bx, [log]
        mov     ah, 3Eh
        int     21h

        mov     ax, 4B00h               ; a program that is not there
        mov     dx, missing_name
        mov     bx, block
        int     21h
        call    result
        mov     ax, 4B00h               ; a directory that is not there
        mov     dx, nodir_name
        mov     bx, block
        int     21h
        call    result

        mov     ah, 41h
        mov     dx, child_name
        int     21h
        mov     ax, 4C00h
        int     21h

; Prints N or C for the carry flag, then AX; keeps every register.
result: pushf
        push    ax
        push    dx
        mov     dl, 'N'
        jnc     .flag
        mov     dl, 'C'
.flag:  mov     ah, 2
        int     21h
        pop     dx
        pop     ax
        popf
        jmp     doshex

%include "lib.inc"

; The child: prints its command tail between brackets, writes "hi" to
; handle 5 (inherited from the parent), ends with code 9.
child:  mov     dl, '['
        mov     ah, 2
        int     21h
        mov     si, 81h
        mov     cl, [80h]
        xor     ch, ch
        jcxz    .done
.next:  lodsb
        mov     dl, al
        mov     ah, 2
        int     21h
        loop    .next
.done:  mov     dl, ']'
        mov     ah, 2
        int     21h
        mov     ah, 40h
        mov     bx, 5
        mov     cx, 2
        mov     dx, 100h + (child_text - child)
        int     21h
        mov     ax, 4C09h
        int     21h
child_text db   'hi'
child_end:

child_name      db      'CHILD.COM', 0
log_name        db      'LOG.TXT', 0
missing_name    db      'NONE.COM', 0
nodir_name      db      'NODIR\NONE.COM', 0
tail            db      8, ' one two', 13
log             dw      0
block           dw      0, tail, 0, fcb, 0, fcb, 0
fcb             times 16 db 0
                times 256 db 0
stack_top:
