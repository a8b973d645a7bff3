; DOS services through hooked vectors: INT 21h, 10h and 16h are taken over
; by handlers that chain to the old vectors (JMP FAR, and PUSHF + CALL FAR),
; so every service here is reached through the machine's stubs as well as
; directly. Writes OUT.TXT, reads it back, pushes a key with INT 16h 05h and
; reads it through the hooked vector; exit code 42.
        cpu     8086
        org     100h
        jmp     main
%include "lib.inc"

main:
        ; hook 21h (JMP FAR chain, counting calls)
        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21+2], es
        mov     ax, 2521h
        mov     dx, int21
        int     21h
        ; hook 10h (PUSHF + CALL FAR chain)
        mov     ax, 3510h
        int     21h
        mov     [old10], bx
        mov     [old10+2], es
        mov     ax, 2510h
        mov     dx, int10
        int     21h
        ; hook 16h (JMP FAR chain)
        mov     ax, 3516h
        int     21h
        mov     [old16], bx
        mov     [old16+2], es
        mov     ax, 2516h
        mov     dx, int16
        int     21h
        mov     word [calls21], 0

        mov     ah, 09h
        mov     dx, t_dollar
        int     21h
        mov     ah, 02h
        mov     dl, '#'
        int     21h
        call    newline

        ; create, write, close
        mov     ah, 3Ch
        xor     cx, cx
        mov     dx, f_name
        int     21h
        jc      .fail
        mov     bx, ax
        mov     ah, 40h
        mov     cx, f_text_len
        mov     dx, f_text
        int     21h
        jc      .fail
        cmp     ax, f_text_len
        jne     .fail
        mov     ah, 3Eh
        int     21h
        ; open, read, close, and show what came back on standard output
        mov     ax, 3D00h
        mov     dx, f_name
        int     21h
        jc      .fail
        mov     bx, ax
        mov     ah, 3Fh
        mov     cx, 100
        mov     dx, buffer
        int     21h
        jc      .fail
        push    ax
        mov     ah, 3Eh
        int     21h
        pop     cx
        mov     ah, 40h
        mov     bx, 1
        mov     dx, buffer
        int     21h
        ; opening a file that is not there fails with carry and code 2
        mov     ax, 3D00h
        mov     dx, f_none
        int     21h
        jnc     .fail
        mov     si, t_missing
        call    show
        call    newline

        ; a key pushed with 05h, seen by 01h (ZF clear through the chain) and
        ; taken by 00h
        mov     ah, 05h
        mov     cx, 1F73h               ; 's'
        int     16h
        mov     si, t_push
        xor     ah, ah
        call    show
        mov     ah, 01h
        int     16h
        mov     si, t_nokey
        jz      .nokey
        mov     si, t_peek
.nokey: call    show
        xor     ax, ax
        int     16h
        mov     si, t_got
        call    show
        mov     ah, 01h
        int     16h
        mov     si, t_empty
        jz      .empty
        mov     si, t_left
.empty: call    puts
        call    newline

        mov     ax, [calls21]
        mov     si, t_calls
        call    show
        mov     ax, [calls10]
        or      ax, ax
        mov     si, t_int10
        jz      .no10
        mov     si, t_int10ok
.no10:  call    puts
        call    newline
        call    unhook
        mov     ax, 4C2Ah
        int     21h

.fail:  call    unhook
        mov     si, t_fail
        call    puts
        mov     ax, 4C01h
        int     21h

unhook:
        push    ds
        lds     dx, [old21]
        mov     ax, 2521h
        int     21h
        pop     ds
        push    ds
        lds     dx, [old10]
        mov     ax, 2510h
        int     21h
        pop     ds
        push    ds
        lds     dx, [old16]
        mov     ax, 2516h
        int     21h
        pop     ds
        ret

int21:  inc     word [cs:calls21]
        jmp     far [cs:old21]
int10:  inc     word [cs:calls10]
        pushf
        call    far [cs:old10]
        iret
int16:  jmp     far [cs:old16]

old21   dd 0
old10   dd 0
old16   dd 0
calls21 dw 0
calls10 dw 0
t_dollar db 'dollar string$'
f_name  db 'OUT.TXT', 0
f_none  db 'NOSUCH.TXT', 0
f_text  db 'written by dosio', 13, 10, 'second line', 13, 10
f_text_len equ $ - f_text
t_missing db 'missing', 0
t_push  db 'push', 0
t_peek  db 'peek', 0
t_nokey db 'NOKEY', 0
t_got   db 'got', 0
t_empty db 'empty', 0
t_left  db 'LEFT', 0
t_calls db 'calls21', 0
t_int10 db 'int10 NOT SEEN', 0
t_int10ok db 'int10 hooked', 0
t_fail  db 'FAILED', 13, 10, 0
buffer  times 100 db 0
