; DOS keyboard input with scripted keys: status (0Bh) and direct input
; (06h) look at the BIOS buffer only, so they do not see keys still in the
; script; reading (01h, 07h, 08h, 0Ah) takes them. Shows what each call gave
; and how many words sat in the BIOS buffer; exit code 4.
        cpu     8086
        org     100h
        jmp     main
%include "lib.inc"

main:
        mov     ah, 09h
        mov     dx, t_start
        int     21h
        call    ring
        mov     ah, 0Bh
        int     21h
        xor     ah, ah
        mov     si, t_status
        call    show
        mov     ah, 06h
        mov     dl, 0FFh
        int     21h
        pushf
        pop     ax
        and     ax, 40h                 ; ZF: nothing there
        mov     si, t_direct
        call    show
        call    ring
        call    newline
        mov     ah, 01h                 ; read with echo
        int     21h
        xor     ah, ah
        mov     si, t_read1
        call    show
        mov     ah, 08h                 ; without echo
        int     21h
        xor     ah, ah
        mov     si, t_read8
        call    show
        mov     ah, 07h
        int     21h
        xor     ah, ah
        mov     si, t_read7
        call    show
        call    ring
        call    newline
        mov     ah, 0Ah                 ; a line, edited with backspace
        mov     dx, line
        int     21h
        call    newline
        mov     al, [line+1]
        xor     ah, ah
        mov     si, t_len
        call    show
        mov     si, line+2
        mov     bl, [line+1]
        xor     bh, bh
        mov     byte [si+bx], 0
        call    puts
        call    newline
        mov     ax, 4C04h
        int     21h

; Shows the number of words in the BIOS keyboard ring.
ring:
        push    es
        mov     ax, 40h
        mov     es, ax
        mov     ax, [es:1Ch]
        sub     ax, [es:1Ah]
        sar     ax, 1
        pop     es
        push    si
        mov     si, t_ring
        call    show
        pop     si
        ret

t_start  db 'dos input', 13, 10, '$'
t_ring   db 'ring', 0
t_status db 'status', 0
t_direct db 'none', 0
t_read1  db ' read1', 0
t_read8  db 'read8', 0
t_read7  db 'read7', 0
t_len    db 'len', 0
line     db 20, 0
         times 22 db 0
